#!/usr/bin/env bash
# `fernwick dev` and the installed app never open one app's data at once. The installed copy
# running: `fernwick dev` says that it is, names the data folder, ends with status 1 and never
# opens a window or runs the script. The dev instance running: a launch of the installed copy
# brings the dev window forward and ends without running the script, and a launch with another
# runtime folder ends with status 1. Either way the data's lock is held by one process only.
source "$(dirname "$0")/common.sh" "$1" "$2"
new_app twin-app
id=com.example.twin_app
data=$HOME/.local/share/$id
sed -i "s|^export function App() {|function Mark() { useEffect(() => console.log('TWIN-SCRIPT-RAN'), []); return null; }\nexport function App() {|" "$app/App.tsx"
sed -i "s|^    </View>|      <Mark />\n    </View>|" "$app/App.tsx"
(cd "$app" && npx --offline fernwick build --no-typecheck) || fail "fernwick build failed"
grep -q "\"AppId\": \"$id\"" "$app/build/Info.json" || { cat "$app/build/Info.json"; fail "the build did not write the app's id"; }
start_display
mkdir -p "$work/installed"
cp "$build_dir/fernwick" "$work/installed/twin-app"
cp -r "$app/build" "$work/installed/Resources"

# The installed app first.
"$work/installed/twin-app" >"$work/installed.log" 2>&1 &
installed_pid=$!
pids+=("$installed_pid")
wait_for "$work/installed.log" TWIN-SCRIPT-RAN
status=0
(cd "$app" && timeout 60 node "$tool" dev --no-typecheck </dev/null >"$work/dev-refused.log" 2>&1) || status=$?
cat "$work/dev-refused.log"
[ "$status" = 1 ] || fail "fernwick dev beside the running installed app ended with status $status"
grep -q "fernwick dev: Twin App ($id) is already running with its data in $data" "$work/dev-refused.log" \
  || fail "fernwick dev did not say that the installed app holds the data"
grep -q 'window open' "$work/dev-refused.log" && fail "fernwick dev opened a window beside the installed app"
grep -q TWIN-SCRIPT-RAN "$work/dev-refused.log" && fail "the dev instance ran the script beside the installed app"
kill -0 "$installed_pid" || fail "the installed app ended"
kill "$installed_pid"
wait "$installed_pid" 2>/dev/null || true

# The dev instance first.
mkfifo "$work/keys"
(cd "$app" && exec node "$tool" dev --no-typecheck <"$work/keys" >"$work/dev.log" 2>&1) &
pids+=($!)
exec 3>"$work/keys"
wait_for "$work/dev.log" 'window open (pid'
grep -q "fernwick dev: the app's data: $data " "$work/dev.log" || { cat "$work/dev.log"; fail "fernwick dev did not name the app's data folder"; }
wait_for "$work/dev.log" TWIN-SCRIPT-RAN
status=0
timeout 20 "$work/installed/twin-app" >"$work/installed-again.log" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$work/installed-again.log"; fail "the installed app's launch beside the dev instance ended with status $status"; }
grep -q TWIN-SCRIPT-RAN "$work/installed-again.log" && fail "the installed app ran beside the dev instance"
mkdir -m 700 "$work/other-run"
status=0
XDG_RUNTIME_DIR=$work/other-run QT_QPA_PLATFORM=offscreen timeout 20 "$work/installed/twin-app" >"$work/installed-elsewhere.log" 2>&1 || status=$?
[ "$status" = 1 ] || { cat "$work/installed-elsewhere.log"; fail "a launch with another runtime folder ended with status $status"; }
grep -q "is already open on its data ($data)" "$work/installed-elsewhere.log" || { cat "$work/installed-elsewhere.log"; fail "no word of the data in use"; }
grep -q TWIN-SCRIPT-RAN "$work/installed-elsewhere.log" && fail "the installed app ran beside the dev instance"
[ "$(grep -c 'window open (pid' "$work/dev.log")" = 1 ] || fail "the dev window was opened again"
exec 3>&-
echo "fernwick dev and the installed app never ran on the same data"
