#!/usr/bin/env bash
# Starts the application from the build tree with the demo bundle.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
There is no display to show the Fernwick window on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it inside a desktop session, or under a virtual display:
    xvfb-run -a -s "-screen 0 1920x1080x24" make run
MSG
  exit 1
fi
exec "$build/fernwick"
