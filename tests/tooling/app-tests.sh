#!/usr/bin/env bash
# A new app's own tests: `npm test` (fernwick test) runs the template's test/App.test.tsx under
# Node's test runner and passes; a broken expectation, an error the app throws and a type error in
# a test each fail it, saying where. Tests may import the app before fernwick/testing, a helper
# by its name without extension, and components that import images, fonts, JSON and text, as the
# build reads them.
source "$(dirname "$0")/common.sh" "$1" "$2"
new_app tested-app
[ -f "$app/test/App.test.tsx" ] || fail "the template has no test/App.test.tsx"
node -e 'process.exit(require(process.argv[1]).scripts.test === "fernwick test" ? 0 : 1)' "$app/package.json" ||
  fail "the app's package.json has no test script"

(cd "$app" && npm test) >"$work/pass.log" 2>&1 || { cat "$work/pass.log"; fail "the template's test failed"; }
grep -q '^# pass 1$' "$work/pass.log" || { cat "$work/pass.log"; fail "the template's test did not run"; }
cp "$app/test/App.test.tsx" "$work/App.test.tsx.good"

# expect_failure <log name> <pattern>…: npm test fails, and its output has each pattern.
expect_failure() {
  local log=$work/$1.log pattern
  shift
  if (cd "$app" && npm test) >"$log" 2>&1; then cat "$log"; fail "npm test passed with $(basename "$log" .log)"; fi
  for pattern in "$@"; do
    grep -Eq -- "$pattern" "$log" || { cat "$log"; fail "no '$pattern' in the output of npm test"; }
  done
  cp "$work/App.test.tsx.good" "$app/test/App.test.tsx"
}

# A broken expectation: the query's message shows the screen, the stack the test's own line.
sed -i "s|name: 'Pressed 1 times'|name: 'Pressed 2 times'|" "$app/test/App.test.tsx"
expect_failure broken-expectation '^not ok 1' 'No view with the role "button" named "Pressed 2 times"' \
  '<Button "Pressed 1 times">' 'App\.test\.tsx:1[0-9]:[0-9]+'

# A native module the test did not mock: the app's error fails it, and says how to mock it.
sed -i "/mockModule('RNDevice'/d" "$app/test/App.test.tsx"
sed -i "s|^import { click, mockModule, render }|import { click, render }|" "$app/test/App.test.tsx"
expect_failure unmocked-module "modules\.RNDevice\.DeviceID\(\) was called, and the test did not mock it"

# A type error in a test fails the run with the compiler's file and line, though the test passes.
printf "export const wrong: number = 'one';\n" >>"$app/test/App.test.tsx"
expect_failure type-error '^# pass 1$' 'App\.test\.tsx\([0-9]+,[0-9]+\): error TS2322'

# The app imported first, a helper without its extension, a component that imports an image, a
# font, JSON and text (each as the bundle gives it), a second test file: all pass.
mkdir -p "$app/files"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$app/files/Mono.ttf" || fail "the DejaVu fonts are not installed"
printf '\x89PNG\r\n\x1a\n' >"$app/files/logo.png"
printf '{ "title": "From JSON" }\n' >"$app/files/data.json"
printf 'From text\n' >"$app/files/note.txt"
cat >"$app/Files.tsx" <<'TSX'
import { Image, Text, View } from 'fernwick';
import logo from './files/logo.png';
import mono from './files/Mono.ttf';
import data from './files/data.json';
import note from './files/note.txt';

export function Files() {
  return (
    <View>
      <Image src={logo} aria-label="Logo" style={{ width: 16, height: 16 }} />
      <Text style={{ fontFamily: mono }}>{data.title}, {note.trim()}, in {mono}</Text>
    </View>
  );
}
TSX
cat >"$app/test/greeting.ts" <<'TS'
export const greeting = (name: string): string => `Hello from ${name}`;
TS
cat >"$app/test/Order.test.tsx" <<'TSX'
import { test } from 'node:test';
import { App } from '../App';
import { mockModule, render } from 'fernwick/testing';
import { greeting } from './greeting';
import { Files } from '../Files';

test('the app imported before fernwick/testing', async () => {
  mockModule('RNDevice', { DeviceID: async () => undefined });
  const app = render(<App />);
  app.getByText(greeting('Tested App'));
  await app.findByText('This device: no identifier');
});

test('imported files give what they give in the bundle', () => {
  const files = render(<Files />);
  files.getByText('From JSON, From text, in DejaVu Sans Mono');
  const src = files.getByRole('img', { name: 'Logo' }).props.src;
  if (!/^file:\/\/\/.*\/files\/logo\.png$/.test(src)) throw new Error('the image gave ' + src);
});
TSX
(cd "$app" && npm test) >"$work/two.log" 2>&1 || { cat "$work/two.log"; fail "npm test failed with two test files"; }
grep -q '^# pass 3$' "$work/two.log" || { cat "$work/two.log"; fail "the two test files did not both run"; }

# The app's build leaves the tests out: its type check has no Node types, and needs none.
(cd "$app" && npx --offline fernwick build) >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the build failed beside the tests"; }
echo "A new app's tests run with npm test, pass, and fail where they should"
