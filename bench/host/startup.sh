#!/usr/bin/env bash
# Wall time and peak memory from process start to two painted frames, beside `node -e 0`; each
# the median of 7 runs under one Xvfb display:
#   the window's first frame: the window is shown before the script has rendered anything, so
#     this frame holds only its background;
#   the first frame that shows the demo: the first one painted after the script's interface
#     reached the window.
#
# A small library preloaded into the application (FirstFrame.cpp) writes the time of each of the
# two frames, at the moment the process sends their pixels to the X server, into a FIFO, which
# this script waits on; nothing polls beside the measured process. Both processes start with an
# environment holding only what they need, so nothing (NODE_OPTIONS, NODE_EXTRA_CA_CERTS and the
# like) makes either load extra files. Beside them, a bare window of the same toolkit, kind and
# size (bench_bare_window) is measured the same way: the floor for any program with such a window.
set -euo pipefail
# A desktop session has a session bus; without one, the first D-Bus user would start one itself
# (dbus-launch) inside the measured time.
if [ -z "${FERNWICK_BENCH_IN_SESSION:-}" ]; then
  export FERNWICK_BENCH_IN_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/table.sh"
shim="$build/bench/host/libbench_first_frame.so"
work=$(mktemp -d)
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/Resources" "$work/home/run"
chmod 700 "$work/home/run"
cp "$build/fernwick" "$work/fernwick"
cp "$build/Resources/Info.json" "$build/Resources/main.jsbundle" "$work/Resources/"
display=:$((500 + RANDOM % 400))
# -noreset: by default the X server resets itself whenever its last client leaves (it forks a
# keymap compiler and loads its GL driver again), and that work then runs beside whichever
# process starts next, ours or node. A desktop's X server never does this between starts.
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done
mkfifo "$work/frame"
# Held open for reading and writing, so that neither side's open blocks.
exec 3<>"$work/frame"
app_env=(PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/home/run" DISPLAY="$display"
  DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" LD_PRELOAD="$shim" FERNWICK_FIRST_FRAME_FIFO="$work/frame")

# Starts PROGRAM and prints the milliseconds to its window's first frame and to its first frame
# with content, and its peak memory in KB.
measure_window() {
  local program=$1 start what time window='' content='' pid
  start=$(date +%s%N)
  env -i "${app_env[@]}" /usr/bin/time -f '%M' -o "$work/rss" "$program" >"$work/log" 2>&1 &
  pid=$!
  while [ -z "$content" ]; do
    if ! read -r -t 30 -u 3 what time; then
      echo "no frame with content from $program within 30 s; its log:" >&2
      cat "$work/log" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    case $what in
      window) window=$time ;;
      content) content=$time ;;
    esac
  done
  # End the application, not the `time` that measures it.
  pkill -TERM -P "$pid" || true
  wait "$pid" 2>/dev/null || true
  echo "$(( (window - start) / 1000000 )) $(( (content - start) / 1000000 )) $(tail -1 "$work/rss")"
}
measure_node() {
  local start end
  start=$(date +%s%N)
  env -i PATH="$PATH" HOME="$work/home" node -e 0
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

window_ms=() app_ms=() app_kb=() node_ms=() bare_ms=()
for _ in $(seq 7); do
  read -r wms ms kb < <(measure_window "$work/fernwick")
  window_ms+=("$wms"); app_ms+=("$ms"); app_kb+=("$kb")
  node_ms+=("$(measure_node)")
  read -r _ ms _ < <(measure_window "$build/bench/host/bench_bare_window")
  bare_ms+=("$ms")
done
w=$(printf '%s\n' "${window_ms[@]}" | median)
a=$(printf '%s\n' "${app_ms[@]}" | median)
k=$(printf '%s\n' "${app_kb[@]}" | median)
n=$(printf '%s\n' "${node_ms[@]}" | median)
b=$(printf '%s\n' "${bare_ms[@]}" | median)
window_ratio=$(awk -v a="$w" -v n="$n" 'BEGIN { printf "%.2f", a / n }')
ratio=$(awk -v a="$a" -v n="$n" 'BEGIN { printf "%.2f", a / n }')
mb=$(awk -v k="$k" 'BEGIN { printf "%.1f", k / 1024 }')
echo "start-up to the window's first frame:     ${w} ms (median of 7; runs: ${window_ms[*]})"
echo "start-up to the first frame of the demo:  ${a} ms, peak ${k} KB (median of 7; runs: ${app_ms[*]})"
echo "node -e 0:                                ${n} ms (runs: ${node_ms[*]})"
echo "bare toolkit window, first frame:         ${b} ms (runs: ${bare_ms[*]})"
# No goal: the floor that any window of this toolkit starts in, for reading the goals above.
echo "the floor: bare window / node: $(awk -v a="$b" -v n="$n" 'BEGIN { printf "%.2f", a / n }');" \
  "window / bare window: $(awk -v a="$w" -v b="$b" 'BEGIN { printf "%.2f", a / b }');" \
  "demo / bare window: $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
echo "ratio window / node: ${window_ratio}; demo / node: ${ratio} (goal <= 1.50); peak ${mb} MB (goal <= 80)"
table_row "start-up to the window's first frame vs node -e 0" "${w} ms" "${n} ms" "$window_ratio" "<=" 1.50
table_row "start-up to the first frame of the demo vs node -e 0" "${a} ms" "${n} ms" "$ratio" "<=" 1.50
table_row "start-up peak memory vs 80 MB" "${mb} MB" "80 MB" "$(awk -v m="$mb" 'BEGIN { printf "%.2f", m / 80 }')" "<=" 1.00
