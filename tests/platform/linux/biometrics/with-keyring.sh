#!/usr/bin/env bash
# Runs a test program against its own gnome-keyring on its own session bus, in a fresh home
# folder, so that no test ever reaches the desktop's bus or keyring.
#   with-keyring.sh PROGRAM [ARGS...]
set -euo pipefail

home=$(mktemp -d "${TMPDIR:-/tmp}/fernwick-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT

export HOME="$home"
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Services that the bus starts inherit its environment: nothing of a desktop may leak in, or a
# locked keyring would wait on an unlock prompt.
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME
export FERNWICK_TEST_PRIVATE_SESSION_BUS=1

set +e
dbus-run-session -- bash -c '
  printf "%s" "fernwick-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >"$HOME/keyring.log" 2>&1 &
  keyring=$!
  # Nothing may call the service before the daemon owns its name, or the bus starts a second,
  # locked one.
  if ! gdbus wait --session --timeout 10 org.freedesktop.secrets; then
    echo "gnome-keyring-daemon did not start:" >&2; cat "$HOME/keyring.log" >&2
    kill "$keyring" 2>/dev/null; exit 1
  fi
  "$@"; status=$?
  kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null
  exit $status
' with-keyring "$@"
status=$?
exit $status
