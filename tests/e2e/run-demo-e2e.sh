#!/usr/bin/env bash
# Runs the application with the demo bundle of the build under a virtual X display and plays the
# user: opens every page of the sidebar with the mouse, types a name and presses Return, presses a
# MouseArea, opens the Dialog (a dialog over the main window) and closes it with Escape, and presses
# a module panel's button. Each step must reach the script (the demo logs it); a
# screenshot of every page is kept in <build>/artifacts/demo-*.png.
set -euo pipefail
app=$1 build=$2
source "$(dirname "$0")/common.sh"

e2e_begin demo
rm -f "$build"/artifacts/demo-*.png
e2e_start_display

"$app" >"$work/log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"

# Waits up to $2 tenths of a second for a log line that contains $1 (a fixed text).
wait_for() {
  for _ in $(seq "$2"); do
    grep -qF -- "$1" "$work/log" && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

wait_for "Demo page: Native modules" 300 || fail "The demo did not show its first page."
window=$(find_window '^Fernwick$')
[ -n "$window" ] || fail "No window titled Fernwick."
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
origin_x=$X origin_y=$Y
# The content (1024 x 768) sits below the menu bar, at the bottom of the window.
[ "$WIDTH" -eq 1024 ] && [ "$HEIGHT" -ge 768 ] || fail "The window is $WIDTH x $HEIGHT, smaller than 1024 x 768."
origin_y=$((Y + HEIGHT - 768))

# Clicks at (x, y) of the window's content.
click() {
  xdotool mousemove --sync $((origin_x + $1)) $((origin_y + $2)) click 1
}
shot() {
  sleep 0.4
  import -window root -crop "1024x768+$origin_x+$origin_y" +repage "$build/artifacts/demo-$1.png"
}

# The sidebar's entries: one line each, 37 px apart, the first centred 69 px from the top.
entry_y() {
  echo $((69 + $1 * 37))
}
pages=("Native modules" "Components" "Long list" "File upload and export" "Window, device and printing"
  "Biometric device credential" "Key-value store" "Database" "Network" "Menus and keys")
shot 0-start
for index in "${!pages[@]}"; do
  [ "$index" -eq 0 ] && continue
  click 100 "$(entry_y "$index")"
  wait_for "Demo page: ${pages[$index]}" 50 || fail "Pressing sidebar entry $index did not open '${pages[$index]}'."
  shot "$index-$(tr ' ,' '--' <<<"${pages[$index]}" | tr -s '-' | tr 'A-Z' 'a-z')"
done

# Components: type a name into the first text input and press Return; press the MouseArea.
click 100 "$(entry_y 1)"
wait_for "Demo page: Components" 50 || fail "Components did not open again."
sleep 0.5
click 819 101
xdotool type --delay 20 "Ada"
xdotool key Return
wait_for "Demo submitted: Ada" 50 || fail "Typing a name and pressing Return did not reach onSubmit."
click 446 314
wait_for "Demo pressed 1" 50 || fail "Pressing the MouseArea did not reach onClick."
shot typed

# Components (still shown): the Dialog button opens a dialog of the main window, over it; Escape
# closes it.
click 813 642
wait_for "Demo modal: shown" 50 || fail "Pressing Dialog did not reach onClick."
dialog=$(find_window '^A modal')
[ -n "$dialog" ] || fail "No dialog window titled 'A modal' appeared; the shown windows:" \
  "$(xdotool search --onlyvisible --name '' getwindowname %@ 2>/dev/null || true)"
sleep 0.4
import -window root "$build/artifacts/demo-modal.png"
# A dialog (not a second main window) that belongs to the main window and lies over it.
xprop -id "$dialog" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
  fail "The modal's window is not a dialog: $(xprop -id "$dialog" _NET_WM_WINDOW_TYPE)."
owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
[ -n "$owner" ] && [ $((owner)) -eq "$window" ] ||
  fail "The dialog is not a dialog of the main window (WM_TRANSIENT_FOR ${owner:-unset}, main window $window)."
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/dialog_/')"
[ "$dialog_X" -ge "$X" ] && [ "$dialog_Y" -ge "$Y" ] && [ $((dialog_X + dialog_WIDTH)) -le $((X + WIDTH)) ] &&
  [ $((dialog_Y + dialog_HEIGHT)) -le $((Y + HEIGHT)) ] ||
  fail "The dialog ($dialog_WIDTH x $dialog_HEIGHT at $dialog_X,$dialog_Y) does not lie over the main window."
xdotool windowfocus --sync "$dialog" key Escape
wait_for "Demo modal: closed" 50 || fail "Escape in the dialog did not reach onCancel."
for _ in $(seq 50); do
  [ -z "$(xdotool search --onlyvisible --name '^A modal' 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --name '^A modal' 2>/dev/null)" ] || fail "The dialog is still shown after Escape."

# The long list: the mouse wheel over it (button 5: down) reaches its onScroll.
click 100 "$(entry_y 2)"
wait_for "Demo page: Long list" 50 || fail "Long list did not open again."
sleep 0.5
xdotool mousemove --sync $((origin_x + 600)) $((origin_y + 400)) click --repeat 3 --delay 50 5
wait_for "Demo list scrolled to" 50 || fail "The mouse wheel over the long list did not reach onScroll."
shot wheel-scrolled

# The key-value store: a button's answer reaches the panel (it logs nothing; the screenshot shows it).
click 100 "$(entry_y 6)"
wait_for "Demo page: Key-value store" 50 || fail "Key-value store did not open again."
sleep 0.5
click 310 204
shot key-value-answer
echo "Screenshots: $build/artifacts/demo-*.png"
if grep -q "Uncaught error" "$work/log"; then fail "The script reported an uncaught error."; fi
echo "The demo answered every press and the typed text."
