#!/usr/bin/env bash
# Runs every benchmark area's run.sh with the build folder as its argument.
set -euo pipefail
build=$(realpath "${1:-build}")
cd "$(dirname "$0")"
for script in */run.sh; do
  echo "== ${script%/run.sh}"
  bash "$script" "$build"
done
