#!/usr/bin/env bash
# An error thrown in a component is logged with a stack that names the app's .tsx file and line,
# in a development build and in a minified release build; the same for an error thrown by a
# module answer's handler and for a promise rejection that nothing handles. The development
# build's error screen shows the stack and the component stack, both mapped; the release build's
# shows its people a plain screen (screenshots of both are kept in the artefacts).
source "$(dirname "$0")/common.sh" "$1" "$2"
start_display
new_app error-app
cat >"$app/Broken.tsx" <<'TSX'
import { Text } from 'fernwick';

export function Broken(props: { when: string }) {
  if (props.when === 'render') {
    throw new Error('broken on purpose while rendering');
  }
  return <Text>never</Text>;
}

export function failLater() {
  modules.RNDevice.DeviceID().then(() => {
    setTimeout(() => {
      throw new Error('broken on purpose in a timer');
    }, 0);
    Promise.reject(new Error('broken on purpose in a promise'));
  });
}
TSX
sed -i "s|^import { mount|import { Broken, failLater } from './Broken';\nimport { mount|" "$app/App.tsx"
sed -i "s|^export function App() {|failLater();\nexport function App() {|" "$app/App.tsx"
sed -i "s|^    </View>|      <Broken when=\"render\" />\n    </View>|" "$app/App.tsx"
render_line=$(grep -n 'while rendering' "$app/Broken.tsx" | cut -d: -f1)
timer_line=$(grep -n 'in a timer' "$app/Broken.tsx" | cut -d: -f1)
promise_line=$(grep -n 'in a promise' "$app/Broken.tsx" | cut -d: -f1)

mkdir -p "$work/run"
cp "$build_dir/fernwick" "$work/run/fernwick"
for mode in development release; do
  flags=()
  [ "$mode" = release ] && flags=(--release)
  rm -rf "$app/build"
  (cd "$app" && npx --offline fernwick build "${flags[@]}") || fail "the $mode build failed"
  rm -rf "$work/run/Resources" && cp -r "$app/build" "$work/run/Resources"
  "$work/run/fernwick" >"$work/$mode.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  wait_for "$work/$mode.log" 'broken on purpose in a timer'
  wait_for "$work/$mode.log" 'broken on purpose while rendering'
  sleep 1
  import -window root "$build_dir/artifacts/tooling-error-screen-$mode.png"
  kill "$app_pid"
  # The component stack names the failing component's file, mapped like the error's own frames.
  awk '/^Components:/ { components = 1; next } components && /Broken\.tsx:/ { found = 1 } END { exit !found }' \
    "$work/$mode.log" || { cat "$work/$mode.log"; fail "$mode: the component stack does not name Broken.tsx"; }
  grep -q "Broken.tsx:$render_line:" "$work/$mode.log" || { cat "$work/$mode.log"; fail "$mode: the render error's stack does not name Broken.tsx:$render_line"; }
  grep -q "Broken.tsx:$timer_line:" "$work/$mode.log" || { cat "$work/$mode.log"; fail "$mode: the timer error's stack does not name Broken.tsx:$timer_line"; }
  wait_for "$work/$mode.log" 'Unhandled promise rejection: Error: broken on purpose in a promise'
  grep -A1 'broken on purpose in a promise' "$work/$mode.log" | grep -q "Broken.tsx:$promise_line:" \
    || { cat "$work/$mode.log"; fail "$mode: the unhandled rejection's stack does not name Broken.tsx:$promise_line"; }
  echo "== $mode"; { grep -A4 "broken on purpose" "$work/$mode.log" | head -12; } || true
done
# Without the map beside the bundle, stacks stay as the engine wrote them.
rm "$work/run/Resources/main.jsbundle.map"
"$work/run/fernwick" >"$work/nomap.log" 2>&1 &
pids+=($!)
wait_for "$work/nomap.log" 'broken on purpose while rendering'
grep -q 'main.jsbundle:' "$work/nomap.log" || fail "without a map, the stack lost its bundle frames"
echo "Errors point at the app's own files and lines"
