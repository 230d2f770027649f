# Shared by the tooling tests: a work folder, a private X display, and a new app made by
# `fernwick create` from the npm cache only.
#   source common.sh <source tree> <build folder>
set -euo pipefail
source_dir=$1 build_dir=$2
tool=$source_dir/js/cli/fernwick.mjs
export FERNWICK_BUILD=$build_dir
work=$(mktemp -d "$build_dir/tooling.XXXXXX")
pids=()
# The processes below $1, deepest first.
descendants() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do
    descendants "$child"
    echo "$child"
  done
}
# FERNWICK_KEEP_WORK=1 keeps the work folder (the logs, the app) for a look after a run.
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Whatever the test left running, a failed one above all, ends with it.
  for pid in $(descendants $$); do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${FERNWICK_KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/run" "$build_dir/artifacts"
chmod 700 "$work/home/run"
export HOME=$work/home XDG_RUNTIME_DIR=$work/home/run
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_DOCUMENTS_DIR DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM
# npm keeps using the cache the bootstrap filled, and may not reach the registry.
export npm_config_cache=${npm_config_cache:-$(npm config get cache)} npm_config_offline=true npm_config_update_notifier=false

fail() { echo "FAIL: $*" >&2; exit 1; }

# A virtual display and a session bus of the test's own: $DISPLAY, $DBUS_SESSION_BUS_ADDRESS.
start_display() {
  local started address pid
  started=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | tr '\n' ' ')
  read -r address pid <<<"$started"
  pids+=("$pid")
  export DBUS_SESSION_BUS_ADDRESS=$address
  local display=:$((100 + RANDOM % 400))
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "Xvfb did not start"
}

# new_app <name>: a new app in $work/<name>, built from the template offline.
new_app() {
  (cd "$work" && node "$tool" create "$1") || fail "fernwick create failed"
  app=$work/$1
}

# wait_for <file> <pattern> [tenths of a second]
wait_for() {
  local file=$1 pattern=$2 tries=${3:-300}
  for _ in $(seq "$tries"); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "--- $file:" >&2; cat "$file" >&2
  fail "no '$pattern' in $file"
}

# For tests of `fernwick dev` that run it with its output in $work/dev.log and its input on fd 3.
# log_count <pattern>: how many lines of the tool's output match
log_count() { grep -c -- "$1" "$work/dev.log" || true; }
# wait_count <pattern> <n> [failure]: the tool's output has <n> lines that match, or more
wait_count() {
  for _ in $(seq 300); do
    [ "$(log_count "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  cat "$work/dev.log" >&2; fail "${3:-fewer than $2 lines match '$1'}"
}
# wait_frames <n>: the window has painted the first frame of <n> scripts or updates (a save may
# rebuild twice)
wait_frames() { wait_count '^fernwick dev: frame .* painted' "$1" "no frame number $1"; }
# view_tree: the window's views, one "tree <class> <x>,<y> <text>" line each, as "t" lists them now
view_tree() {
  local before
  before=$(grep -c '^end$' "$work/dev.log" || true)
  echo t >&3
  for _ in $(seq 100); do
    [ "$(grep -c '^end$' "$work/dev.log" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  awk -v n="$before" '/^end$/ { seen++ } seen == n && /^tree / { print }' "$work/dev.log"
}
# tree_has <pattern>: the window's views hold a text that matches
tree_has() {
  view_tree | grep -q -- "$1"
}
