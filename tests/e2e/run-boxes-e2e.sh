#!/usr/bin/env bash
# Message boxes and the window's placement under a virtual X display with a window manager
# (openbox, whose Alt+F4 closes the active window as desktops do):
# - Enter on a box with a destructive button presses the cancel button, and on a box with only a
#   destructive button presses nothing; Escape, Alt+F4 and the title bar's close answer the cancel
#   button's index, or -1 without one. Screenshot of a box with a long title:
#   <build>/artifacts/e2e-box-long-title.png.
# - At a scale factor of 2 the 1600 x 1000 screen is 800 x 500 logical pixels, smaller than the
#   window: the window fits it, title bar included. Screenshot: <build>/artifacts/e2e-window-scaled.png.
set -euo pipefail
app=$1 source=$2 build=$3
here=$(dirname "$0")

source "$here/common.sh"

e2e_begin boxes
e2e_install_app boxes-bundle.js

e2e_start_display
e2e_start_window_manager

answer_of() { sed -n "s/^E2E-BOX-ANSWER $1 //p" "$work/log" | head -1; }
# The visible window named Fernwick that is not the main window: the open box.
box_window() {
  local id
  for _ in $(seq 50); do
    for id in $(xdotool search --onlyvisible --name '^Fernwick$' 2>/dev/null); do
      [ "$id" != "$main" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
}
# Waits for the box $1, focuses it and leaves its id in $box.
open_box() {
  wait_for_line "^E2E-BOX-OPEN $1\$" 100 || fail "The box $1 did not open."
  box=$(box_window)
  [ -n "$box" ] || fail "The box $1 did not show."
  xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
  sleep 0.3
}
expect_answer() { # expect_answer <box> <answer>
  wait_for_line "^E2E-BOX-ANSWER $1 " 50 || fail "The box $1 did not answer."
  [ "$(answer_of "$1")" = "$2" ] || fail "The box $1 answered $(answer_of "$1"), expected $2."
  echo "Box $1 answered $2."
}

"$work/fernwick" >"$work/log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"
wait_for_line '^E2E-READY' 200 || fail "The application did not render."
for _ in $(seq 50); do main=$(visible_window); [ -n "$main" ] && break; sleep 0.1; done
[ -n "$main" ] || fail "No main window."

open_box enter-keeps
xdotool key Return
expect_answer enter-keeps 0

open_box enter-on-destructive-only
xdotool key Return
sleep 0.5
grep -q '^E2E-BOX-ANSWER enter-on-destructive-only' "$work/log" && fail "Enter pressed the only, destructive, button."
xdotool search --onlyvisible --name '^Fernwick$' | grep -qx "$box" || fail "Enter closed the box."
xdotool key Escape
expect_answer enter-on-destructive-only -1

open_box alt-f4-with-cancel
xdotool key alt+F4
expect_answer alt-f4-with-cancel 1

open_box close-without-cancel
/usr/bin/python3 "$here/close-window.py" "$box"
expect_answer close-without-cancel -1

open_box long-title
import -window root "$build/artifacts/e2e-box-long-title.png"
echo "Screenshot: $build/artifacts/e2e-box-long-title.png"
xdotool key Escape
expect_answer long-title 0
wait_for_line '^E2E-BOXES-DONE' 50 || fail "The boxes did not finish."
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# The window at a scale factor of 2: it must lie wholly on the screen, its title bar too.
QT_SCALE_FACTOR=2 "$work/fernwick" >"$work/log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"
wait_for_line '^E2E-READY' 200 || fail "The application did not render at a scale factor of 2."
for _ in $(seq 50); do main=$(visible_window); [ -n "$main" ] && break; sleep 0.1; done
[ -n "$main" ] || fail "No main window at a scale factor of 2."
sleep 1
import -window root "$build/artifacts/e2e-window-scaled.png"
echo "Screenshot: $build/artifacts/e2e-window-scaled.png"
# The frame openbox put around the window: its extents (left, right, top, bottom) and where the
# window's content is on the root window.
read -r left right top bottom < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')
X=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left X: *//p')
Y=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left Y: *//p')
WIDTH=$(xwininfo -id "$main" | sed -n 's/^ *Width: *//p')
HEIGHT=$(xwininfo -id "$main" | sed -n 's/^ *Height: *//p')
echo "Window at ${X},${Y}, ${WIDTH} x ${HEIGHT}, frame ${left} ${right} ${top} ${bottom}"
[ "${top:-0}" -gt 0 ] || fail "The window has no title bar."
if [ $((X - left)) -lt 0 ] || [ $((Y - top)) -lt 0 ] || [ $((X + WIDTH + right)) -gt 1600 ] \
    || [ $((Y + HEIGHT + bottom)) -gt 1000 ]; then
  fail "The window is not wholly on the 1600 x 1000 screen."
fi
