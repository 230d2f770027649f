#!/usr/bin/env bash
# Wall time and peak memory from process start to the first rendered frame, beside `node -e 0`,
# each the median of 7 runs under one Xvfb display.
set -euo pipefail
# A desktop session has a session bus; without one, the first D-Bus user would start one itself
# (dbus-launch) inside the measured time.
if [ -z "${FERNWICK_BENCH_IN_SESSION:-}" ]; then
  export FERNWICK_BENCH_IN_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi
build=$(realpath "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/Resources" "$work/home/run"
chmod 700 "$work/home/run"
cp "$build/fernwick" "$work/fernwick"
cp "$build/Resources/Info.json" "$work/Resources/"
cat "$build/Resources/main.jsbundle" - > "$work/Resources/main.jsbundle" <<'JS'
setTimeout(function () { console.log('FIRST-FRAME'); }, 0);
JS
display=:$((500 + RANDOM % 400))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display HOME=$work/home XDG_RUNTIME_DIR=$work/home/run
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done

measure_app() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$work/fernwick" >"$work/log" 2>&1 &
  local pid=$!
  while ! grep -q FIRST-FRAME "$work/log" 2>/dev/null; do sleep 0.002; done
  end=$(date +%s%N)
  # End the application, not the `time` that measures it.
  pkill -TERM -P "$pid" || true
  wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $(tail -1 "$work/rss")"
}
measure_node() {
  local start end
  start=$(date +%s%N)
  node -e 0
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_ms=() app_kb=() node_ms=()
for _ in $(seq 7); do
  read -r ms kb < <(measure_app)
  app_ms+=("$ms"); app_kb+=("$kb")
  node_ms+=("$(measure_node)")
done
a=$(printf '%s\n' "${app_ms[@]}" | median)
k=$(printf '%s\n' "${app_kb[@]}" | median)
n=$(printf '%s\n' "${node_ms[@]}" | median)
echo "start-up to first frame: ${a} ms, peak ${k} KB (median of 7)"
echo "node -e 0:               ${n} ms"
awk -v a="$a" -v n="$n" -v k="$k" 'BEGIN { printf "ratio app / node: %.2f (goal <= 1.50); peak %.1f MB (goal <= 80)\n", a / n, k / 1024 }'
