#!/usr/bin/env bash
# Two apps side by side: two copies of the executable, each beside its own Info.json and bundle
# (Alpha, com.example.alpha; Beta, com.example.beta), on one X display, one runtime folder, one
# session bus and keyring. Both run at once; neither sees the other's key-value store, database,
# cookies or device key, and each has its own device identifier; each window has its own title,
# WM_CLASS, icon and menu, and the accessibility tree names each app; launching either again
# brings back its own window. A launch of Alpha with another runtime folder ends without opening
# Alpha's data. Screenshots: <build>/artifacts/e2e-two-apps*.png.
set -euo pipefail
app=$1 source=$2 build=$3

source "$(dirname "$0")/common.sh"

e2e_begin two-apps
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1
data=$HOME/.local/share

# The keyring, on the test's bus, before the display exists (design: nothing of the display may
# reach the keyring's bus).
(unset DISPLAY; printf '%s' e2e-password | exec gnome-keyring-daemon --foreground --unlock --components=secrets) \
  >"$work/keyring.log" 2>&1 &
e2e_track $!
gdbus wait --session --timeout 10 org.freedesktop.secrets || fail "The keyring did not start."

/usr/bin/python3 "$source/tests/e2e/cookie-server.py" "$work/port" &
e2e_track $!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

# make_app <folder> <id> <name> <colour>
make_app() {
  mkdir -p "$work/$1/Resources"
  cp "$app" "$work/$1/fernwick"
  sed -e "s/__NAME__/$3/" -e "s/__PORT__/$port/" "$source/tests/e2e/two-apps-bundle.js" \
    | cat "$build/js/fernwick-library.js" - >"$work/$1/Resources/main.jsbundle"
  printf '{"RCTAsyncStorageExcludeFromBackup": true, "AppId": "%s", "AppName": "%s", "AppIcon": "icon.png"}\n' "$2" "$3" \
    >"$work/$1/Resources/Info.json"
  convert -size 64x64 "xc:$4" -fill white -draw "circle 32,32 32,12" "$work/$1/Resources/icon.png"
}
make_app alpha com.example.alpha Alpha '#c0502a'
make_app beta com.example.beta Beta '#2a6fc0'

e2e_start_display

# said <app> <what>: the JSON the app logged for <what>
said() { sed -n "s/^TWO-APPS $1 $2 //p" "$work/$1.log" | tail -1; }
wait_ready() {
  for _ in $(seq 300); do
    [ -n "$(said "$1" ready)" ] && return 0
    grep -q "^TWO-APPS $1 failed" "$work/$1.log" && break
    sleep 0.1
  done
  cp "$work/$1.log" "$work/log"; fail "$1 did not finish its round."
}
expect() { # expect <description> <actual> <expected>
  [ "$2" == "$3" ] || fail "$1: got $2, expected $3"
}

e2e_accessibility
"$work/alpha/fernwick" >"$work/Alpha.log" 2>&1 &
alpha_pid=$!
e2e_track "$alpha_pid"
wait_ready Alpha
"$work/beta/fernwick" >"$work/Beta.log" 2>&1 &
beta_pid=$!
e2e_track "$beta_pid"
wait_ready Beta
kill -0 "$alpha_pid" || fail "Alpha ended when Beta started."

# Each store, database and cookie jar held nothing of the other's.
for name in Alpha Beta; do
  expect "$name's store before it wrote" "$(said $name kv-before)" '[["owner",null]]'
  expect "$name's keys" "$(said $name kv-keys)" '["owner"]'
  expect "$name's database" "$(said $name db-names)" "[\"$name\"]"
  expect "$name's cookies before it was given one" "$(said $name cookie-before)" '""'
  expect "$name's cookies" "$(said $name cookie-after)" "\"owner=$name\""
done
# On disk, each in its own folder.
grep -q '"owner":"Alpha"' "$data/com.example.alpha/RCTAsyncLocalStorage_V1/manifest.json" || fail "Alpha's store is not in its folder"
grep -q '"owner":"Beta"' "$data/com.example.beta/RCTAsyncLocalStorage_V1/manifest.json" || fail "Beta's store is not in its folder"
for id in alpha beta; do
  [ -s "$data/com.example.$id/LocalDatabase/probe.db" ] || fail "com.example.$id has no database in its folder"
  [ -e "$data/com.example.$id/fernwick.lock" ] || fail "com.example.$id has no lock with its data"
done
[ ! -e "$data/com.tovrel.Fernwick" ] || fail "an app wrote into the Fernwick app's folder"

# Device identifiers and keys: per app.
alpha_device=$(said Alpha device) beta_device=$(said Beta device)
[ -n "$alpha_device" ] && [ -n "$beta_device" ] || fail "an enrolment failed: $(said Alpha device-error) $(said Beta device-error)"
[ "$alpha_device" != "$beta_device" ] || fail "both apps have the device identifier $alpha_device"
items() {
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.SearchItems "{'application-tag': '$1'}" | grep -o "/org/freedesktop/secrets/collection/[^']*" || true
}
[ "$(items com.example.alpha | wc -l)" = 1 ] || fail "Alpha's device key is not in the keyring once (Beta's enrolment replaced it?)"
[ "$(items com.example.beta | wc -l)" = 1 ] || fail "Beta's device key is not in the keyring once"
[ -z "$(items com.tovrel.Fernwick)" ] || fail "a key was stored under the Fernwick app's tag"

# The windows: title, WM_CLASS (instance = id, as StartupWMClass names it; class = name), icon.
alpha_window=$(find_window '^Alpha$') beta_window=$(find_window '^Beta$')
[ -n "$alpha_window" ] && [ -n "$beta_window" ] || fail "the windows are not titled Alpha and Beta"
for pair in "$alpha_window com.example.alpha Alpha" "$beta_window com.example.beta Beta"; do
  read -r window id name <<<"$pair"
  expect "$name's WM_CLASS" "$(xprop -id "$window" WM_CLASS)" "WM_CLASS(STRING) = \"$id\", \"$name\""
  # (Read whole: grep -q would end the pipe early, and pipefail count xprop's broken pipe.)
  icon=$(xprop -id "$window" _NET_WM_ICON)
  [[ "$icon" == *"Icon (64 x 64)"* ]] || fail "$name's window has not its 64 x 64 icon"
done

# The accessibility tree names each app, its menu and its Quit item.
/usr/bin/python3 - <<'PY' || fail "the accessibility tree does not name the apps as they are called"
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        try:
            yield from walk(node.get_child_at_index(i), depth + 1)
        except GLib.Error:
            pass


names = []
deadline = time.time() + 30
while time.time() < deadline:
    desktop = Atspi.get_desktop(0)
    apps = {}
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None:
            apps[app.get_name()] = app
    names = sorted(apps)
    if "Alpha" in apps and "Beta" in apps:
        break
    time.sleep(0.2)
else:
    sys.exit(f"The applications in the accessibility tree: {names}")
for name in ("Alpha", "Beta"):
    seen = {node.get_name() for node in walk(apps[name])}
    for wanted in (name, "Quit " + name):
        if wanted not in seen:
            sys.exit(f"{name} has no {wanted!r} in its accessibility tree")
    print(f"{name}: the application, its menu and 'Quit {name}' are named so")
PY
xdotool windowmove "$alpha_window" 0 0
xdotool windowmove "$beta_window" 560 220
sleep 0.5
import -window root "$build/artifacts/e2e-two-apps.png"
import -window "$alpha_window" "$build/artifacts/e2e-two-apps-alpha.png"
import -window "$beta_window" "$build/artifacts/e2e-two-apps-beta.png"
# Beta's menu open over Alpha's window: "Quit Beta".
xdotool mousemove 570 228 click 1
sleep 0.6
import -window root "$build/artifacts/e2e-two-apps-menu.png"
xdotool key Escape
echo "Screenshots: $build/artifacts/e2e-two-apps.png, e2e-two-apps-alpha.png, e2e-two-apps-beta.png, e2e-two-apps-menu.png"

# Launching again brings back each app's own window.
for pair in "$alpha_window Alpha alpha" "$beta_window Beta beta"; do
  read -r window name folder <<<"$pair"
  /usr/bin/python3 "$source/tests/e2e/close-window.py" "$window"
done
for _ in $(seq 50); do
  [ -z "$(xdotool search --onlyvisible --name '^(Alpha|Beta)$' 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --name '^(Alpha|Beta)$' 2>/dev/null)" ] || fail "the windows did not close"
timeout 20 "$work/beta/fernwick" >"$work/beta-again.log" 2>&1 || fail "Beta's second launch failed: $(cat "$work/beta-again.log")"
[ -n "$(find_window '^Beta$')" ] || fail "Beta's second launch did not bring back Beta's window"
[ -z "$(xdotool search --onlyvisible --name '^Alpha$' 2>/dev/null)" ] || fail "Beta's launch showed Alpha's window"
timeout 20 "$work/alpha/fernwick" >"$work/alpha-again.log" 2>&1 || fail "Alpha's second launch failed: $(cat "$work/alpha-again.log")"
[ -n "$(find_window '^Alpha$')" ] || fail "Alpha's second launch did not bring back Alpha's window"
grep -q '^TWO-APPS' "$work/alpha-again.log" "$work/beta-again.log" && fail "a second launch ran the script"
kill -0 "$alpha_pid" && kill -0 "$beta_pid" || fail "a first process ended"

# Another runtime folder: the session's lock is not seen, the lock with the data is.
mkdir -m 700 "$work/other-run"
status=0
XDG_RUNTIME_DIR=$work/other-run QT_QPA_PLATFORM=offscreen timeout 20 "$work/alpha/fernwick" >"$work/alpha-elsewhere.log" 2>&1 || status=$?
expect "the status of Alpha launched with another runtime folder" "$status" 1
grep -q "Alpha is already open on its data ($data/com.example.alpha)" "$work/alpha-elsewhere.log" \
  || { cat "$work/alpha-elsewhere.log"; fail "no word of the data in use"; }
grep -q '^TWO-APPS' "$work/alpha-elsewhere.log" && fail "the launch with another runtime folder ran the script"
grep -q '"owner":"Alpha"' "$data/com.example.alpha/RCTAsyncLocalStorage_V1/manifest.json" || fail "Alpha's store changed"
echo "Alpha and Beta ran side by side, each on its own data, key and window"
