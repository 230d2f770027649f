#!/usr/bin/env bash
# A session with no bus: the application must start without one, say so once, and never start a
# bus of its own (no child process, nothing left running under its home when it has ended).
# Accessibility is switched on, so the toolkit does look for the bus.
set -euo pipefail
app=$1 build=$2

source "$(dirname "$0")/common.sh"

e2e_begin no-bus
unset DBUS_SESSION_BUS_ADDRESS
e2e_accessibility
e2e_start_display

# Every process whose environment names this test's home, but the ones given here.
processes_of_this_home() {
  local pid skip="$* $BASHPID"
  for pid in $(pgrep -u "$(id -u)"); do
    case " $skip " in *" $pid "*) continue ;; esac
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$HOME" && echo "$pid"
  done
  return 0
}

"$app" >"$work/log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"
for _ in $(seq 150); do
  window_shown && break
  kill -0 "$app_pid" 2>/dev/null || fail "The application ended without a session bus."
  sleep 0.1
done
window_shown || fail "The window did not show without a session bus."
sleep 1

children=$(pgrep -P "$app_pid" || true)
[ -z "$children" ] || fail "The application started child processes: $(ps -o pid=,args= -p "$children")"
[ "$(grep -c 'There is no session bus' "$work/log")" = 1 ] || fail "The missing bus was not logged exactly once."

kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
left=$(processes_of_this_home $$ "${e2e_tracked[@]}")
[ -z "$left" ] || fail "Processes outlived the application: $(ps -o pid=,args= -p "$(echo $left | tr ' ' ,)")"
echo "Without a session bus the application started, logged it once and started no bus"
