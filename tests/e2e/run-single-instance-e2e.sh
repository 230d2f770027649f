#!/usr/bin/env bash
# One application per session: start it, close its window (the process stays), launch it again.
# The second launch must end with status 0 and the first process must show its window again.
# Screenshot: <build>/artifacts/e2e-single-instance.png.
set -euo pipefail
app=$1 source=$2 build=$3

source "$(dirname "$0")/common.sh"

e2e_begin single
cp "$app" "$work/fernwick"
cp -r "$build/Resources" "$work/Resources"
e2e_start_display

wait_for() { # wait_for <description> <command...>
  local what=$1; shift
  for _ in $(seq 150); do
    "$@" && return 0
    sleep 0.1
  done
  echo "Timed out waiting for: $what"; echo "First process's log:"; cat "$work/first.log"; exit 1
}

"$work/fernwick" >"$work/first.log" 2>&1 &
first_pid=$!
e2e_track "$first_pid"
wait_for "the first window" window_shown
window=$(visible_window)

/usr/bin/python3 "$source/tests/e2e/close-window.py" "$window"
wait_for "the window to close" window_hidden
sleep 0.3
kill -0 "$first_pid" || { echo "Closing the window ended the application"; cat "$work/first.log"; exit 1; }

status=0
timeout 20 "$work/fernwick" >"$work/second.log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
  echo "The second launch ended with status $status. Its log:"; cat "$work/second.log"; exit 1
fi
wait_for "the first process to show its window again" window_shown
kill -0 "$first_pid" || { echo "The first process is gone"; exit 1; }
if [ "$(xdotool search --onlyvisible --name '^Fernwick$' | wc -l)" != 1 ]; then
  echo "More than one Fernwick window is shown"; exit 1
fi
sleep 0.5
import -window root "$build/artifacts/e2e-single-instance.png"
echo "Screenshot: $build/artifacts/e2e-single-instance.png"
echo "The second launch showed the first process's window and ended with status 0"
