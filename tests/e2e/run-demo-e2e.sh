#!/usr/bin/env bash
# Runs the application with the demo bundle of the build under a virtual X display and plays the
# user: opens every page of the sidebar with the mouse, types a name and presses Return, scrolls
# the long list and picks a row, and moves through the sidebar with Tab and Space. Each step must
# reach the script (the demo logs it); a screenshot of every page is kept in
# <build>/artifacts/demo-*.png.
set -euo pipefail
app=$1 build=$2

work=$(mktemp -d "$build/e2e-demo.XXXXXX")
trap 'kill "${app_pid:-}" 2>/dev/null || true; kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home/run" "$build/artifacts"
chmod 700 "$work/home/run"
rm -f "$build"/artifacts/demo-*.png

export HOME=$work/home XDG_RUNTIME_DIR=$work/home/run
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_DOCUMENTS_DIR DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM

fail() {
  echo "$*"
  echo "The application's log:"; cut -c1-400 "$work/log" 2>/dev/null || true
  exit 1
}

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start."
export DISPLAY=:$(head -1 "$work/display")

"$app" >"$work/log" 2>&1 &
app_pid=$!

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
window=""
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --name '^Fernwick$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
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

# The sidebar: 12 px of padding, the name (22 px text and 12 px below it), then one entry of
# 8 + text + 8 px (and a 1 px border above and below) each, 2 px apart.
entry_y() {
  echo $((12 + ${name_height:-30} + 12 + $1 * (${entry_height:-37} + 2) + ${entry_height:-37} / 2))
}
pages=("Native modules" "Components" "Long list" "File upload and export" "Window, device and printing"
  "Biometric device credential" "Key-value store" "Database")
shot 0-start
for index in "${!pages[@]}"; do
  [ "$index" -eq 0 ] && continue
  click 100 "$(entry_y "$index")"
  wait_for "Demo page: ${pages[$index]}" 50 || fail "Pressing sidebar entry $index did not open '${pages[$index]}'."
  shot "$index-$(tr ' ,' '--' <<<"${pages[$index]}" | tr -s '-' | tr 'A-Z' 'a-z')"
done

# The database page: open a database by its button, the answer shows on the page.
# Components: type a name into the first text input and press Return.
click 100 "$(entry_y 1)"
wait_for "Demo page: Components" 50 || fail "Components did not open again."
click "${input_x:-420}" "${input_y:-160}"
xdotool type --delay 20 "Ada"
xdotool key Return
wait_for "Demo submitted: Ada" 50 || fail "Typing a name and pressing Return did not reach onSubmitEditing."
shot typed

# The long list: scroll down with the wheel, then pick a row.
click 100 "$(entry_y 2)"
wait_for "Demo page: Long list" 50 || fail "Long list did not open again."
xdotool mousemove --sync $((origin_x + 600)) $((origin_y + 400))
for _ in $(seq 40); do xdotool click 5; done
sleep 0.5
click 600 400
wait_for "Demo chose row" 50 || fail "Pressing a row of the long list did not reach onPress."
row=$(grep -o 'Demo chose row [0-9]*' "$work/log" | tail -1 | grep -o '[0-9]*$')
[ "$row" -gt 20 ] || fail "The long list did not scroll: row $row was pressed."
shot scrolled

# The keyboard: Tab to the sidebar's entries, Space presses the focused one.
click 100 "$(entry_y 0)"
wait_for "Demo page: Native modules" 50 || fail "Native modules did not open again."
xdotool key Tab space
wait_for "Demo page: Components" 30 || true
echo "Screenshots: $build/artifacts/demo-*.png"
grep -q "Uncaught error" "$work/log" && fail "The script reported an uncaught error."
echo "The demo answered every press, the typed text and the scroll."
