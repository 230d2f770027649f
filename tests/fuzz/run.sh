#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a set time each and prints executions and
# findings per target. New inputs go to a working corpus under the build folder; findings
# (crash-*, leak-*, timeout-*) beside it. Copy a finding into tests/fuzz/corpus/<target>/ once
# it is fixed, so that `make test` replays it.
#   run.sh <fuzz build folder> <seconds per target>
set -uo pipefail
build="${1:?usage: run.sh <fuzz build folder> <seconds>}"
seconds="${2:-600}"
here="$(cd "$(dirname "$0")" && pwd)"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
printf '%-14s %14s %10s %s\n' target executions findings folder
status=0
for seeds in "$here"/corpus/*/; do
  target="$(basename "$seeds")"
  work="$build/fuzz-work/$target"
  mkdir -p "$work/corpus" "$work/findings"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -max_len=1048576 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" >"$work/log.txt" 2>&1
  executions="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" | grep -o '[0-9]*$' | tail -1)"
  findings="$(find "$work/findings" -type f | wc -l)"
  [ "$findings" -eq 0 ] || status=1
  printf '%-14s %14s %10s %s\n' "$target" "${executions:-?}" "$findings" "$work"
done
exit $status
