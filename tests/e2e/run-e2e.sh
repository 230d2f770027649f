#!/usr/bin/env bash
# Runs a copy of the application beside a Resources/ folder holding the test bundle, under a
# virtual X display; checks that the script sees every registered module with its methods and
# saves a screenshot of the window to <build>/artifacts/e2e-window.png.
set -euo pipefail
app=$1 module_table=$2 source=$3 build=$4

source "$(dirname "$0")/common.sh"

e2e_begin application
e2e_install_app e2e-bundle.js

expected=$("$module_table")

e2e_start_display

"$work/fernwick" >"$work/log" 2>&1 &
app_pid=$!
e2e_track "$app_pid"
for _ in $(seq 200); do
  grep -q 'E2E-RENDERED' "$work/log" && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q 'E2E-RENDERED' "$work/log"; then
  echo "The application did not render the test bundle. Its log:"; cat "$work/log"; exit 1
fi
import -window root "$build/artifacts/e2e-window.png"
echo "Screenshot: $build/artifacts/e2e-window.png"

seen=$(sed -n 's/^E2E-MODULES //p' "$work/log" | head -1 | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).join("\n")))')
if [ "$seen" != "$expected" ]; then
  echo "The script sees:"; echo "$seen"; echo "Registered:"; echo "$expected"; exit 1
fi
# The application's six native modules, each with the methods a script calls.
for required in RNBiometrics:DeviceStatus,Enroll,SignChallenge RNDevice:DeviceID RNExport:Export RNPrint:Print \
    RNUpload:Chunk,Upload RNWindow:Resize,height,width; do
  if ! grep -qx "$required" <<<"$seen"; then
    echo "The script does not see $required. It sees:"; echo "$seen"; exit 1
  fi
done
echo "The script sees every registered module:"; echo "$seen"
