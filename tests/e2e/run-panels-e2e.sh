#!/usr/bin/env bash
# The demo's panels, button by button, in the real application under a virtual display, found and
# read through the accessibility tree as a screen reader would: the key-value store's panel (each
# button's answer), the Network page against loopback servers (fetch, WebSocket echo, cookies);
# then the window is closed and a second launch must bring it back.
# Screenshots: <build>/artifacts/e2e-kv-panel.png, e2e-network-panel.png, e2e-network-progress.png,
# e2e-panels-again.png.
set -euo pipefail
app=$1 source=$2 build=$3
here=$source/tests/e2e
source "$here/common.sh"

e2e_begin panels
rm -f "$build"/artifacts/e2e-{kv-panel,network-panel,network-progress,panels-again}.png
cp "$app" "$work/fernwick"
cp -r "$build/Resources" "$work/Resources"
export XDG_DATA_HOME=$work/home/.local/share
e2e_start_display
e2e_accessibility

# The loopback servers of the network tests; they serve until their standard input closes.
mkfifo "$work/servers-in"
/usr/bin/python3 "$source/tests/web/net/servers.py" "$work/servers" <"$work/servers-in" >"$work/ports" 2>"$work/servers.log" &
e2e_track $!
exec 9>"$work/servers-in"
for _ in $(seq 300); do
  [ -s "$work/ports" ] && break
  sleep 0.1
done
[ -s "$work/ports" ] || { cat "$work/servers.log"; fail "The loopback servers did not start."; }
port() { /usr/bin/python3 -c "import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$work/ports" "$1"; }

"$work/fernwick" >"$work/log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"

wait_until() { # wait_until <description> <command...>
  local what=$1; shift
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  fail "Timed out waiting for $what."
}
wait_until "the window" window_shown

status=0
# Button, then the answer it must show, in the order pressed.
/usr/bin/python3 "$here/press-panel.py" "$build/artifacts/e2e-kv-panel.png" "Key-value store" \
  '^setItems\(' '^→ "Stored \d+ characters under \\"settings\\""$' \
  '^getItems\(' '^→ \[\["settings","\{\\"theme\\":\\"dark\\",\\"sizes\\":\{\\"font\\":13\}\}"\],\["token",null\]\]$' \
  '^mergeItems\(' '^→ "Now: \{\\"theme\\":\\"dark\\",\\"sizes\\":\{\\"font\\":13\}\}"$' \
  '^listKeys\(' '^→ \["settings"\]$' \
  '^removeItems\(' '^→ "Removed"$' \
  '^getItems\(' '^→ \[\["settings",null\],\["token",null\]\]$' \
  '^setItems\(' '^→ "Stored' \
  '^clear\(' '^→ "Cleared"$' \
  '^listKeys\(' '^→ \[\]$' || status=$?

/usr/bin/python3 "$here/network-panel.py" "$build/artifacts/e2e-network-panel.png" \
  "$build/artifacts/e2e-network-progress.png" "$(port http)" "$(port ws)" || status=$?

# Closing the window keeps the application; launching it again shows the same window.
window=$(visible_window)
/usr/bin/python3 "$here/close-window.py" "$window"
wait_until "the window to close" window_hidden
kill -0 "$app_pid" || fail "Closing the window ended the application."
timeout 20 "$work/fernwick" >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "The second launch failed."; }
wait_until "the window to come back" window_shown
kill -0 "$app_pid" || fail "The first process is gone."
sleep 0.5
import -window root "$build/artifacts/e2e-panels-again.png"
echo "Screenshot: $build/artifacts/e2e-panels-again.png"

if grep -q -e 'Uncaught' -e 'Unhandled promise rejection' "$work/log"; then
  echo "The script logged errors:"; grep -A3 -e 'Uncaught' -e 'Unhandled promise rejection' "$work/log"; status=1
fi
[ "$status" = 0 ] || fail "A panel did not answer as it should."
echo "Every panel button answered; the closed window came back on a second launch."
