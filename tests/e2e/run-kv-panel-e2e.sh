#!/usr/bin/env bash
# The demo's key-value panel, button by button, in the real application under a virtual display:
# each button is clicked (found by its accessible name) and must show an answer, not an error.
# Screenshot: <build>/artifacts/e2e-kv-panel.png.
set -euo pipefail
app=$1 source=$2 build=$3

work=$(mktemp -d "$build/e2e-kv.XXXXXX")
cleanup() {
  for pid in ${app_pid:-} ${bus_pid:-} ${xvfb_pid:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/run" "$build/artifacts"
chmod 700 "$work/home/run"
cp "$app" "$work/fernwick"
cp -r "$build/Resources" "$work/Resources"

export HOME=$work/home XDG_RUNTIME_DIR=$work/home/run XDG_DATA_HOME=$work/home/.local/share
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM \
  GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# A display of our own: the server picks a free number and writes it to the file.
Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp >"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 150); do
  [ -s "$work/display" ] && break || sleep 0.1
done
export DISPLAY=:$(head -1 "$work/display")
for _ in $(seq 150); do
  xdpyinfo >/dev/null 2>&1 && break || sleep 0.1
done

# A session bus of our own; the accessibility bus is started on it on demand.
bus_address=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | tr '\n' ' ')
read -r DBUS_SESSION_BUS_ADDRESS bus_pid <<<"$bus_address"
export DBUS_SESSION_BUS_ADDRESS
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0

"$work/fernwick" >"$work/log" 2>&1 &
app_pid=$!

# The demo opens on its first page: open the key-value store's page from the sidebar (its seventh
# entry; entries are 37 px apart, the first centred 69 px below the content's top).
for _ in $(seq 300); do
  grep -q "Demo page: Native modules" "$work/log" && break || sleep 0.1
done
window=""
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --name '^Fernwick$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
xdotool mousemove --sync $((X + 100)) $((Y + HEIGHT - 768 + 69 + 6 * 37)) click 1
for _ in $(seq 50); do
  grep -q "Demo page: Key-value store" "$work/log" && break || sleep 0.1
done

status=0
/usr/bin/python3 "$source/tests/e2e/press-panel.py" "$build/artifacts/e2e-kv-panel.png" \
  '^setItems\(' '^getItems\(' '^mergeItems\(' '^removeItems\(' '^listKeys\(' '^clear\(' || status=$?
if grep -q -e 'Uncaught' -e 'Unhandled promise rejection' "$work/log"; then
  echo "The script logged errors:"; grep -A3 -e 'Uncaught' -e 'Unhandled promise rejection' "$work/log"; status=1
fi
if [ "$status" != 0 ]; then
  echo "The application's log:"; cat "$work/log"
fi
exit "$status"
