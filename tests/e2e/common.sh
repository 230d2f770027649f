# The set-up every end-to-end script shares, sourced after `set -euo pipefail` with `build` set:
#
#   e2e_begin <name>         a work folder $work under the build tree with a private home
#                            ($HOME, $XDG_RUNTIME_DIR), a session bus of its own
#                            ($DBUS_SESSION_BUS_ADDRESS) and <build>/artifacts/; the variables that
#                            could reach the developer's own session are unset; on exit every
#                            process given to e2e_track and every process the script started, at
#                            any depth, is stopped and the folder removed
#   e2e_track <pid>          stop this process on exit (processes are stopped newest first)
#   e2e_install_app <script> the executable ($app) in $work with the host's library and the test's
#                            bundle script (tests/e2e/<script>) as its main.jsbundle, beside Fernwick's
#                            Info.json ($source and $build set)
#   e2e_start_display        a virtual X display of our own, at a free number drawn at random: $DISPLAY
#   e2e_start_window_manager openbox on that display, once it owns the screen
#   wait_for_line <pattern> <tenths>   waits for a line of $work/log matching the grep pattern while
#                            the application ($app_pid) runs; fails when it ends or time is up
#   e2e_accessibility        Qt's accessibility switched on, the accessibility bus started on the
#                            session bus on demand
#   fail <message...>        prints the message and the application's log ($work/log), exits 1
#   visible_window           the id of the visible window named Fernwick, or nothing
#   window_shown, window_hidden   whether there is one (for a wait loop)

# The test leads a process group of its own (setsid keeps the process id when the process does not
# lead one yet), so that what its processes started, even what detached from them, ends with it.
if [ "$(ps -o pgid= -p $$ | tr -d ' ')" != "$$" ]; then
  exec setsid bash "$0" "$@"
fi

e2e_tracked=()

# The processes below $1, deepest first.
e2e_descendants() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do
    e2e_descendants "$child"
    echo "$child"
  done
}

e2e_cleanup() {
  local i pid
  for ((i = ${#e2e_tracked[@]} - 1; i >= 0; i--)); do
    kill "${e2e_tracked[$i]}" 2>/dev/null || true
  done
  # Whatever the test left running, a failed one above all, ends with it.
  for pid in $(e2e_descendants $$) $(pgrep -g $$ 2>/dev/null); do
    if [ "$pid" != $$ ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  [ -n "${work:-}" ] && rm -rf "$work"
  return 0
}

e2e_track() {
  e2e_tracked+=("$1")
}

e2e_begin() {
  work=$(mktemp -d "$build/e2e-$1.XXXXXX")
  trap e2e_cleanup EXIT
  mkdir -p "$work/home/run" "$build/artifacts"
  chmod 700 "$work/home/run"
  export HOME=$work/home XDG_RUNTIME_DIR=$work/home/run
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_DOCUMENTS_DIR DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM \
    GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  e2e_start_session_bus
}

fail() {
  echo "$*"
  echo "The application's log:"
  cut -c1-400 "$work/log" 2>/dev/null || true
  exit 1
}

# The display's number is drawn at random. A server told to find a free number itself starts
# from :0, so a test could take the number another test's server was just giving up, and that
# server, on its way out, can remove the new one's socket: the application then cannot connect.
# -noreset: the server does not reset itself when xdpyinfo leaves, just as the application starts.
e2e_start_display() {
  local number pid
  for _ in $(seq 20); do
    number=$((100 + RANDOM % 900))
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pid=$!
    export DISPLAY=:$number
    for _ in $(seq 100); do
      # A server that ended found the number taken after all: draw another.
      kill -0 "$pid" 2>/dev/null || break
      if xdpyinfo >/dev/null 2>&1; then
        sleep 0.1
        if kill -0 "$pid" 2>/dev/null; then
          e2e_track "$pid"
          return 0
        fi
        break
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  fail "Xvfb did not start."
}

e2e_install_app() {
  mkdir -p "$work/Resources"
  cp "$app" "$work/fernwick"
  cat "$build/js/fernwick-library.js" "$source/tests/e2e/$1" > "$work/Resources/main.jsbundle"
  cp "$source/Resources/Info.json" "$work/Resources/Info.json"
}

e2e_start_window_manager() {
  openbox --config-file /dev/null >/dev/null 2>&1 &
  e2e_track $!
  # openbox owns the screen once it has set the supporting-WM property on the root window.
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

wait_for_line() {
  for _ in $(seq "$2"); do
    grep -q "$1" "$work/log" && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

e2e_start_session_bus() {
  local started address pid
  started=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | tr '\n' ' ')
  read -r address pid <<<"$started"
  e2e_track "$pid"
  export DBUS_SESSION_BUS_ADDRESS=$address
}

e2e_accessibility() {
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
}

visible_window() { xdotool search --onlyvisible --name '^Fernwick$' 2>/dev/null | head -1 || true; }
# The id of the first visible window whose name matches the pattern $1, waiting for it up to $2
# tenths of a second (50 unless given); nothing when none shows.
find_window() {
  local found=""
  for _ in $(seq "${2:-50}"); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}
window_shown() { [ -n "$(visible_window)" ]; }
window_hidden() { [ -z "$(visible_window)" ]; }
