#!/usr/bin/env bash
# `fernwick create` in a temporary folder, `fernwick build` offline (type check included), then the
# shipped executable on that bundle under Xvfb, showing the template's first screen.
source "$(dirname "$0")/common.sh" "$1" "$2"
new_app first-app
grep -q 'from .fernwick.' "$app/App.tsx" || fail "the template does not import fernwick"
for file in package.json tsconfig.json App.tsx Info.json README.md; do
  [ -f "$app/$file" ] || fail "the template has no $file"
done
[ "$(wc -l < "$app/README.md")" -eq 3 ] || fail "the README is not three lines"

# A mark in the log once the first screen is committed.
sed -i "s|^export function App() {|function FirstScreen() { useEffect(() => console.log('FIRST-SCREEN'), []); return null; }\nexport function App() {|" "$app/App.tsx"
sed -i "s|^    </View>|      <FirstScreen />\n    </View>|" "$app/App.tsx"
(cd "$app" && npx --offline fernwick build) || fail "fernwick build failed"
for file in main.jsbundle main.jsbundle.map Info.json; do
  [ -s "$app/build/$file" ] || fail "build/$file is missing"
done

# A type error fails the build with the compiler's file and line.
cp "$app/App.tsx" "$work/App.tsx.good"
sed -i "s|setCount(count + 1)|setCount('one')|" "$app/App.tsx"
if (cd "$app" && npx --offline fernwick build) >"$work/typecheck.log" 2>&1; then fail "a type error passed the build"; fi
grep -Eq 'App\.tsx\([0-9]+,[0-9]+\): error TS' "$work/typecheck.log" || { cat "$work/typecheck.log"; fail "no file and line for the type error"; }
cp "$work/App.tsx.good" "$app/App.tsx"

# A syntax error fails it with esbuild's file:line:column.
printf 'const broken = ;\n' >> "$app/App.tsx"
if (cd "$app" && npx --offline fernwick build --no-typecheck) >"$work/syntax.log" 2>&1; then fail "a syntax error passed the build"; fi
grep -Eq 'App\.tsx:[0-9]+:[0-9]+' "$work/syntax.log" || { cat "$work/syntax.log"; fail "no file:line for the syntax error"; }
cp "$work/App.tsx.good" "$app/App.tsx"
(cd "$app" && npx --offline fernwick build --release) || fail "the release build failed"

start_display
mkdir -p "$work/run"
cp "$build_dir/fernwick" "$work/run/fernwick"
cp -r "$app/build" "$work/run/Resources"
"$work/run/fernwick" >"$work/app.log" 2>&1 &
pids+=($!)
wait_for "$work/app.log" FIRST-SCREEN
sleep 1
shot=$build_dir/artifacts/tooling-first-screen.png
import -window root "$shot"
echo "Screenshot: $shot"
colours=$(convert "$shot" -format %k info:)
[ "$colours" -gt 8 ] || fail "the screen is nearly blank ($colours colours)"
grep -q 'Uncaught' "$work/app.log" && { cat "$work/app.log"; fail "the template logged an error"; }
echo "The template builds and shows its first screen"
