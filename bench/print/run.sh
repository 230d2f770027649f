#!/bin/sh
# Prints a 10-page document at 150, 600 and 1200 dpi: CPU seconds and output bytes a page beside the input.
set -e
build="${1:?usage: run.sh <build folder>}"
exec "$build/bench/print/bench_print"
