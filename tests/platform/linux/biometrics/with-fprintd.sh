#!/usr/bin/env bash
# Runs a test program with a private bus that it sees as the system bus, on which polkit is
# replaced by a mock that allows everything. The test starts fprintd itself (with libfprint's
# virtual reader) in the run folder it finds in FERNWICK_TEST_FPRINT_RUN.
#   with-fprintd.sh PROGRAM [ARGS...]
set -euo pipefail

run=$(mktemp -d "${TMPDIR:-/tmp}/fernwick-fprint.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run"
}
trap cleanup EXIT

# No double hyphen inside an XML comment here: dbus-daemon refuses such a file.
cat >"$run/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=$run/bus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF

unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
dbus-daemon --config-file="$run/bus.conf" --nofork --nopidfile 2>"$run/bus.log" &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/bus.sock"
for _ in $(seq 100); do [ -S "$run/bus.sock" ] && break; sleep 0.05; done

/usr/bin/python3 -m dbusmock --system -t polkitd >"$run/polkit.log" 2>&1 &
pids+=($!)
if ! gdbus wait --system --timeout 10 org.freedesktop.PolicyKit1; then
  echo "the polkit mock did not start:" >&2; cat "$run/polkit.log" >&2; exit 1
fi
gdbus call --system -d org.freedesktop.PolicyKit1 -o /org/freedesktop/PolicyKit1/Authority \
  -m org.freedesktop.DBus.Mock.AllowUnknown true >/dev/null

export FERNWICK_TEST_FPRINT_RUN="$run"
set +e
"$@"
status=$?
exit $status
