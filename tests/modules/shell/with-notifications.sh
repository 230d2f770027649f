#!/usr/bin/env bash
# Runs a test program with a session bus of its own on which the desktop's notification service
# is python-dbusmock's notification daemon.
#   with-notifications.sh PROGRAM [ARGS...]
set -euo pipefail

run=$(mktemp -d "${TMPDIR:-/tmp}/fernwick-notify.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run"
}
trap cleanup EXIT

started=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | tr '\n' ' ')
read -r address pid <<<"$started"
pids+=("$pid")
export DBUS_SESSION_BUS_ADDRESS=$address

/usr/bin/python3 -m dbusmock --session -t notification_daemon >"$run/daemon.log" 2>&1 &
pids+=($!)
if ! gdbus wait --session --timeout 10 org.freedesktop.Notifications; then
  echo "the notification daemon mock did not start:" >&2; cat "$run/daemon.log" >&2; exit 1
fi

set +e
"$@"
status=$?
set -e
exit $status
