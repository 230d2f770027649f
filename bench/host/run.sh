#!/usr/bin/env bash
# Host benchmarks: promise call rate, and start-up to the first rendered frame under Xvfb.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
QT_QPA_PLATFORM=offscreen "$build/bench/host/bench_host_calls"
bash "$here/startup.sh" "$build"
