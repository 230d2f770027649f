#!/usr/bin/env bash
# Views benchmarks: the React renderer against Qt used directly (mount, update, scroll), in a
# window under its own Xvfb display. Start-up to the demo's first frame is in bench/host.
set -euo pipefail
build=$1
display=:$((500 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done
# The script's console goes to standard error; shown only when the benchmark fails.
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/bench/views/bench_views" "$build/bench/views/views-bench.jsbundle" \
  "${FERNWICK_BENCH_VIEWS_ROUNDS:-7}" 2>"$build/bench-views.log" || { cat "$build/bench-views.log" >&2; exit 1; }
