#!/usr/bin/env bash
# Tooling benchmarks, each comparison twice: `fernwick build` against plain esbuild on the same
# entry, and save-to-new-frame in `fernwick dev` under a virtual display. The demo when it is a
# module entry (js/demo/main.jsx or .tsx), else a new app from the template.
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
export FERNWICK_BUILD=$build
work=$(mktemp -d)
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

folder= entry= edit=
for candidate in main.tsx main.jsx App.tsx App.jsx index.tsx index.jsx; do
  if [ -f "$source_dir/js/demo/$candidate" ]; then
    folder=$source_dir/js entry=demo/$candidate
    edit=$(grep -rl --include='*.jsx' --include='*.tsx' 'Text' "$source_dir/js/demo" | head -1)
    break
  fi
done
if [ -z "$folder" ]; then
  echo "(the demo has no module entry yet: measuring a new app from the template)"
  (cd "$work" && npm_config_offline=true node "$source_dir/js/cli/fernwick.mjs" create bench-app >/dev/null)
  folder=$work/bench-app entry=App.tsx edit=$work/bench-app/App.tsx
fi
echo "entry: $folder/$entry"

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done

for run in 1 2; do
  echo "-- run $run"
  node "$here/bench.mjs" build "$folder" "$entry"
  node "$here/bench.mjs" dev "$folder" "$entry" "$edit"
done
