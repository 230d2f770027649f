#!/usr/bin/env bash
# Host benchmarks: the cost of a module call idle and loaded, module answers with many timers
# pending, and start-up to the first painted frame under Xvfb.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
# The stores log their first set-up to standard error; shown only when the benchmark fails.
QT_QPA_PLATFORM=offscreen "$build/bench/host/bench_host_calls" "${FERNWICK_BENCH_CALLS:-5000}" "${FERNWICK_BENCH_CALL_ROUNDS:-5}" 2>"$build/bench-host-calls.log" \
  || { cat "$build/bench-host-calls.log" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen "$build/bench/host/bench_host_timers" 1000 3 2>"$build/bench-host-timers.log" \
  || { cat "$build/bench-host-timers.log" >&2; exit 1; }
bash "$here/startup.sh" "$build"
