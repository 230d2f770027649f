#!/usr/bin/env bash
# The real application with a bundle that runs `for (;;) {}`. The window shows and stays
# responsive; after a few seconds of the busy script the "isn't responding" question appears
# (screenshots: <build>/artifacts/e2e-stuck-script.png, e2e-stuck-script-dev.png) and its Quit ends the process within a few
# seconds. Ctrl+Q in the main window, before any question, ends it too. Under the developer entry
# point the question offers Reload as well, which runs the (mended) bundle again in the same window.
set -euo pipefail
app=$1 build=$2 dev=$3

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

# The developer entry point on a folder of its own; its commands come on a pipe that stays open.
mkdir "$work/dev"
echo 'for (;;) {}' >"$work/dev/main.jsbundle"
mkfifo "$work/dev-commands"
"$dev" "$work/dev" <"$work/dev-commands" >"$work/dev-answers" 2>>"$work/log" &
pid=$!
e2e_track "$pid"
exec 3>"$work/dev-commands"
prompt=$(find_window "isn't responding" 300)
[ -n "$prompt" ] || fail "No \"isn't responding\" question from the developer entry point after 30 s."
sleep 0.5
import -window root "$build/artifacts/e2e-stuck-script-dev.png"
echo 'console.log("the mended bundle ran")' >"$work/dev/main.jsbundle"
xdotool windowfocus --sync "$prompt"
xdotool key --clearmodifiers alt+r
for _ in $(seq 100); do
  grep -q "the mended bundle ran" "$work/log" && break
  sleep 0.1
done
grep -q "the mended bundle ran" "$work/log" || fail "Reload in the question did not run the bundle again."
kill -0 "$pid" 2>/dev/null || fail "The developer entry point ended on Reload."
[ -z "$(find_window "isn't responding" 10)" ] || fail "The question stayed open after Reload."
exec 3>&-
ended "$pid" 100 || fail "The developer entry point did not end with its input."

echo "A script in an endless loop: the question was asked, Quit and Ctrl+Q ended the application, Reload ran the bundle again"
