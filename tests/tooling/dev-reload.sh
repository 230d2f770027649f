#!/usr/bin/env bash
# `fernwick dev` under Xvfb: a saved change shows in the same window (same process), a syntax error
# shows its file and line over the window while the last good screen stays and still answers a
# press, and the next good save takes the error away.
source "$(dirname "$0")/common.sh" "$1" "$2"
new_app dev-app
start_display

mkfifo "$work/keys"
(cd "$app" && exec node "$tool" dev --no-typecheck <"$work/keys" >"$work/dev.log" 2>&1) &
pids+=($!)
exec 3>"$work/keys"   # keeps the tool's input open; "t" asks for the view tree
wait_for "$work/dev.log" 'window open (pid'
pid=$(sed -n 's/.*window open (pid \([0-9]*\)).*/\1/p' "$work/dev.log" | head -1)
wait_frames 1

tree_has 'Hello from Dev App' || fail "the first screen is not in the window"
grep -q 'Uncaught error' "$work/dev.log" && { cat "$work/dev.log"; fail "the developer entry point logged an error"; }

# A saved change: new text in the same window, the same process.
sed -i 's/Hello from Dev App/Changed while running/' "$app/App.tsx"
wait_frames 2
tree_has 'Changed while running' || fail "the change did not reach the window"
kill -0 "$pid" 2>/dev/null || fail "the application process ended"
[ "$(pgrep -c -f "fernwick-dev $app/build/dev")" -eq 1 ] || fail "not exactly one application process"
import -window root "$build_dir/artifacts/tooling-dev-reloaded.png"

# A syntax error: shown with its file and line; the old screen stays and a press still works.
cp "$app/App.tsx" "$work/App.tsx.good"
printf 'const broken = ;\n' >> "$app/App.tsx"
wait_for "$work/dev.log" 'build failed'
grep -Eq 'App\.tsx:[0-9]+:[0-9]+' "$work/dev.log" || fail "no file and line in the tool's output"
tree_has 'overlay.*App\.tsx:[0-9]' || fail "the error is not shown in the window"
tree_has 'Changed while running' || fail "the old screen went away"
button=$(awk '/^tree .*Pressed 0 times/ { print $3 }' "$work/dev.log" | tail -1)
[ -n "$button" ] || fail "no button on the old screen"
xdotool mousemove "${button%,*}" "${button#*,}" click 1
sleep 0.5
tree_has 'Pressed 1 times' || fail "the old screen does not answer a press"
import -window root "$build_dir/artifacts/tooling-dev-syntax-error.png"
echo "Screenshots: $build_dir/artifacts/tooling-dev-reloaded.png $build_dir/artifacts/tooling-dev-syntax-error.png"

# Fixed: the next good build reloads and the error goes.
frames=$(grep -c '^fernwick dev: frame .* painted' "$work/dev.log")
cp "$work/App.tsx.good" "$app/App.tsx"
wait_frames $((frames + 1))
tree_has 'overlay' && fail "the error stayed after a good build"
[ "$(sed -n 's/.*window open (pid \([0-9]*\)).*/\1/p' "$work/dev.log" | sort -u | wc -l)" -eq 1 ] || fail "the window was opened again"
kill -0 "$pid" || fail "the application process ended"
exec 3>&-
echo "fernwick dev reloads in the running window (pid $pid)"
