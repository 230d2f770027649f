#!/usr/bin/env bash
# Menus, shortcuts and keys in the real window under a virtual X display with a window manager,
# driven by xdotool as a person's keyboard and mouse:
# - letters typed into the focused text input reach its onKeyDown with the key and the physical
#   key's code; Ctrl+Shift+K, the app's Shortcut, reaches the script while the input has the focus,
#   and the K does not reach the input; Ctrl+N chooses the File menu's New;
# - the app's own menu bar replaces Fernwick's: Alt+F opens File, W chooses the checkable Wrap;
#   a click on the bar opens File too (screenshot: <build>/artifacts/e2e-menus-bar.png);
# - the right button over the box opens its context menu (screenshot:
#   <build>/artifacts/e2e-menus-context.png), whose item reaches the script;
# - Help > About shows the app's name (screenshot: <build>/artifacts/e2e-menus-about.png), and
#   File > Quit ends the application.
set -euo pipefail
app=$1 source=$2 build=$3
here=$(dirname "$0")

source "$here/common.sh"

e2e_begin menus
e2e_install_app menus-bundle.js

e2e_start_display
e2e_start_window_manager

expect() { # expect <line after E2E-MENUS> <what it shows>
  wait_for_line "^E2E-MENUS $1\$" 50 || fail "$2: the script did not log \"$1\"."
  echo "$2: the script logged \"$1\"."
}

"$work/fernwick" >"$work/log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"
wait_for_line '^E2E-READY' 200 || fail "The application did not render."
for _ in $(seq 50); do main=$(visible_window); [ -n "$main" ] && break; sleep 0.1; done
[ -n "$main" ] || fail "No main window."
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 0.5

xdotool type --delay 50 'a'
expect 'keydown a KeyA ctrl=false shift=false' "A letter typed into the input"
xdotool key shift+q
expect 'keydown Q KeyQ ctrl=false shift=true' "Shift+Q typed into the input"

xdotool key ctrl+shift+k
expect 'shortcut' "Ctrl+Shift+K with the input focused"
sleep 0.3
grep -qi '^E2E-MENUS keydown k ' "$work/log" && fail "The shortcut's K reached the input as well."

xdotool key ctrl+n
expect 'new' "Ctrl+N, the accelerator of File > New"

xdotool key alt+f
sleep 0.5
xdotool key w
expect 'wrap true' "Alt+F, then W for the checkable Wrap"

# The bar is the app's: a click on its first menu opens File.
X=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left X: *//p')
Y=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left Y: *//p')
xdotool mousemove $((X + 20)) $((Y + 10)) click 1
sleep 0.7
import -window root "$build/artifacts/e2e-menus-bar.png"
echo "Screenshot: $build/artifacts/e2e-menus-bar.png"
xdotool key w
expect 'wrap false' "A click on File, then W"

# The box sits below the menu bar, the input and the gap: 60 to 180 pixels into the content.
xdotool mousemove $((X + 200)) $((Y + 170)) click 3
sleep 0.7
import -window root "$build/artifacts/e2e-menus-context.png"
echo "Screenshot: $build/artifacts/e2e-menus-context.png"
xdotool key Down Return
expect 'context green' "The box's context menu"

xdotool key alt+h
sleep 0.5
xdotool key a
about=""
for _ in $(seq 50); do
  about=$(xdotool search --onlyvisible --name '^About Fernwick$' 2>/dev/null | head -1 || true)
  [ -n "$about" ] && break
  sleep 0.1
done
[ -n "$about" ] || fail "Help > About showed no About box."
sleep 0.5
import -window root "$build/artifacts/e2e-menus-about.png"
echo "Screenshot: $build/artifacts/e2e-menus-about.png"
xdotool windowactivate --sync "$about" 2>/dev/null || true
xdotool key Return
sleep 0.5

xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key alt+f
sleep 0.5
xdotool key q
for _ in $(seq 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "File > Quit did not end the application."
echo "File > Quit ended the application."
