#!/usr/bin/env bash
# The real application with a bundle that runs `for (;;) {}`. The window shows and stays
# responsive; after a few seconds of the busy script the "isn't responding" question appears
# (screenshot: <build>/artifacts/e2e-stuck-script.png) and its Quit ends the process within a few
# seconds. Ctrl+Q in the main window, before any question, ends it too.
set -euo pipefail
app=$1 build=$2

source "$(dirname "$0")/../e2e/common.sh"

e2e_begin stuck
cp "$app" "$work/fernwick"
cp -r "$build/Resources" "$work/Resources"
echo 'for (;;) {}' >"$work/Resources/main.jsbundle"
rm -f "$work/Resources/main.jsbundle.map"
e2e_start_display

# ended <pid> <tenths of a second>: whether the process ends within that time.
ended() {
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

launch() {
  "$work/fernwick" >>"$work/log" 2>&1 &
  pid=$!
  e2e_track "$pid"
  for _ in $(seq 150); do
    window_shown && return 0
    sleep 0.1
  done
  fail "The window did not show while the script loops."
}

launch
prompt=$(find_window "isn't responding" 300)
[ -n "$prompt" ] || fail "No \"isn't responding\" question after 30 s of a busy script."
sleep 0.5
import -window root "$build/artifacts/e2e-stuck-script.png"
xdotool windowfocus --sync "$prompt"
xdotool key --clearmodifiers alt+q
ended "$pid" 100 || fail "Quit in the question did not end the process within 10 s."

launch
sleep 1
xdotool windowfocus --sync "$(visible_window)"
xdotool key --clearmodifiers ctrl+q
ended "$pid" 100 || fail "Ctrl+Q did not end the process within 10 s while its script loops."

echo "A script in an endless loop: the question was asked, and Quit and Ctrl+Q ended the application"
