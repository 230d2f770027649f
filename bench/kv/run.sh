#!/usr/bin/env bash
# The key-value store's figures on this machine.
#   bench/kv/run.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d -p "$build")
trap 'rm -rf "$work"' EXIT
cd "$work"
QT_QPA_PLATFORM=offscreen "$build/bench/kv/bench_kv"
