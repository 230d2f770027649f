#!/bin/sh
# Prints one A4 page at 150, 300, 600 and 1200 dpi: time, output size and peak memory.
set -e
build="${1:?usage: run.sh <build folder>}"
exec "$build/bench/print/bench_print"
