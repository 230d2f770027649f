#!/usr/bin/env bash
# `fernwick dev` under Xvfb swaps edited components into the running app: text typed into a field,
# a count and a list's scroll position stay while a label changes, in this file and in a component
# of another file; a component whose hooks changed starts over without a reload. Edits that cannot
# be swapped reload the script in the same window and say why. A type error shows in the window's
# band as a warning while the app runs on, and goes with the fix. Stacks name the app's files.
source "$(dirname "$0")/common.sh" "$1" "$2"
new_app refresh-app
start_display

cat >"$app/App.tsx" <<'EOF'
import { useState } from 'react';
import { mount, Button, ScrollView, Text, TextInput, View } from 'fernwick';
import { Title } from './Title';
import { greeting } from './words';

function App() {
  const [text, setText] = useState('');
  const [count, setCount] = useState(0);
  return (
    <View style={{ padding: 24, gap: 12 }}>
      <Title />
      <Text>Label one</Text>
      <TextInput value={text} onChange={(event) => setText(event.value)} />
      <Text>Typed: {text}</Text>
      <Button title={`Pressed ${count} times`} onClick={() => setCount(count + 1)} />
      <Text>{greeting}</Text>
      <ScrollView style={{ height: 120 }}>
        {Array.from({ length: 40 }, (_, i) => <Text key={i}>Item {i + 1}</Text>)}
      </ScrollView>
    </View>
  );
}

mount('Fernwick', App);
EOF
cat >"$app/Title.tsx" <<'EOF'
import { Text } from 'fernwick';

export function Title() {
  return <Text style={{ fontSize: 22 }}>Title one</Text>;
}
EOF
echo "export const greeting = 'Greeting one';" >"$app/words.ts"
touch "$app/notes.txt"

mkfifo "$work/keys"
(cd "$app" && exec node "$tool" dev <"$work/keys" >"$work/dev.log" 2>&1) &
pids+=($!)
exec 3>"$work/keys"
wait_for "$work/dev.log" 'window open (pid'
pid=$(sed -n 's/.*window open (pid \([0-9]*\)).*/\1/p' "$work/dev.log" | head -1)
wait_frames 1
tree_has 'Label one' || fail "the first screen is not in the window"

# where <pattern>: the centre of the view whose line matches, "x,y"
where() {
  view_tree | awk -v p="$1" '$0 ~ p { print $3; exit }'
}
click() {
  local at
  at=$(where "$1")
  [ -n "$at" ] || fail "no view matches '$1'"
  xdotool mousemove "${at%,*}" "${at#*,}" click 1
}
reloaded='^fernwick dev: full reload'
answered='^fernwick dev: \(refreshed\|full reload\)'
# save <file> <sed expression>, then wait for the answer: a refresh or a full reload
save() {
  local answers
  answers=$(log_count "$answered")
  sed -i "$2" "$app/$1"
  wait_count "$answered" $((answers + 1)) "no answer to the save of $1"
}
# item_y: where the first item of the scrolled list is on the screen
item_y() {
  local at
  at=$(where ' Item 1$')
  echo "${at#*,}"
}
# kept <why>: the typed text, the count and the scroll position are still there
kept() {
  [ "$(item_y)" = "$scrolled" ] || fail "$1: the list is no longer scrolled where it was"
  tree_has 'Typed: kept text' || fail "$1: the typed text is gone"
  tree_has '^tree [A-Za-z:]*LineEdit [0-9,]* kept text$' || fail "$1: the field lost its text"
  tree_has 'Pressed 1 times' || fail "$1: the count is gone"
}
eventually() {
  for _ in $(seq 50); do tree_has "$1" && return 0; sleep 0.1; done
  view_tree >&2; fail "$2"
}

click 'QLineEdit'
xdotool type --delay 20 'kept text'
click 'Pressed 0 times'
eventually 'Typed: kept text' "the typed text did not reach the app"
eventually 'Pressed 1 times' "the press did not reach the app"
top=$(item_y)
at=$(where ' Item 3$')
xdotool mousemove "${at%,*}" "${at#*,}" click --repeat 3 --delay 50 5
for _ in $(seq 50); do [ "$(item_y)" != "$top" ] && break; sleep 0.1; done
scrolled=$(item_y)
[ "$scrolled" != "$top" ] || fail "the list did not scroll"

# Edits to components: swapped in, the state stays, no reload.
save App.tsx 's/Label one/Label two/'
eventually 'Label two' "the label did not change"
kept "an edit of App.tsx"
grep -q '^fernwick dev: refreshed App.tsx.*App kept state' "$work/dev.log" || fail "the terminal does not say App.tsx was refreshed"
save Title.tsx 's/Title one/Title two/'
eventually 'Title two' "the title did not change"
kept "an edit of Title.tsx"
[ "$(log_count "$reloaded")" -eq 0 ] || { cat "$work/dev.log"; fail "an edit of components reloaded the app"; }
import -window root "$build_dir/artifacts/tooling-dev-refreshed.png"

# A type error: a warning in the window's band, the app runs on and keeps its state.
save App.tsx 's/const \[count, setCount\] = useState(0);/&\n  const wrong: number = "text";/'
wait_for "$work/dev.log" 'type errors (the app still runs)' 600
eventually 'warning Type errors (the app still runs).*App.tsx.*TS2322' "the type error is not in the window's band"
kept "a type error"
click 'Pressed 1 times'
eventually 'Pressed 2 times' "the app does not run on under a type error"
import -window root "$build_dir/artifacts/tooling-dev-type-warning.png"
save App.tsx '/const wrong: number/d'
wait_for "$work/dev.log" 'no type errors' 600
eventually_gone() {
  for _ in $(seq 50); do tree_has "$1" || return 0; sleep 0.1; done
  fail "$2"
}
eventually_gone '^tree warning' "the warning stayed after the fix"

# A component whose hooks changed starts over, in place.
save App.tsx 's/const \[count, setCount\] = useState(0);/const [count, setCount] = useState(5);/'
grep -q '^fernwick dev: refreshed App.tsx.*App started over (hooks changed)' "$work/dev.log" || fail "no word that App started over"
eventually 'Pressed 5 times' "App did not start over"
[ "$(log_count "$reloaded")" -eq 0 ] || fail "a hook change reloaded the app"

# Edits that cannot be swapped in: the script starts again in the same window, and the terminal
# says why. Each case: file, edit, what the terminal says.
cases=(
  "words.ts|s/Greeting one/Greeting two/|full reload: words.ts declares no components"
  "Title.tsx|\$a export const size = 2;|full reload: Title.tsx exports size, which is not a component"
  "notes.txt|\$a notes|full reload: notes.txt is not part of the app's code"
)
for case in "${cases[@]}"; do
  IFS='|' read -r file edit said <<<"$case"
  click 'Pressed 5 times' # the count that a reload takes away
  eventually 'Pressed 6 times' "the press before the edit of $file did not count"
  frames=$(log_count '^fernwick dev: frame .* painted')
  before=$(log_count "$reloaded")
  [ "$file" = notes.txt ] && echo notes >>"$app/notes.txt" || save "$file" "$edit"
  wait_count "$reloaded" $((before + 1)) "the edit of $file did not reload"
  grep -qF "fernwick dev: $said" "$work/dev.log" || { cat "$work/dev.log"; fail "the edit of $file: no '$said'"; }
  wait_frames $((frames + 1))
  eventually 'Pressed 5 times' "the edit of $file did not start the app again"
done
tree_has 'Greeting two' || fail "the reload did not run the new words.ts"

# A syntax error keeps the screen; the fixed save starts the app again.
sed -i 's/Label two/Label three/;$a const broken = ;' "$app/App.tsx"
wait_for "$work/dev.log" 'build failed'
frames=$(log_count '^fernwick dev: frame .* painted')
sed -i '/const broken = ;/d' "$app/App.tsx"
wait_frames $((frames + 1))
grep -q 'full reload: the save before this one did not build' "$work/dev.log" || fail "no word of the reload after the syntax error"
eventually 'Label three' "the fixed save did not reach the window"

kill -0 "$pid" || fail "the application process ended"
[ "$(sed -n 's/.*window open (pid \([0-9]*\)).*/\1/p' "$work/dev.log" | sort -u | wc -l)" -eq 1 ] || fail "the window was opened again"
grep -q 'Uncaught error' "$work/dev.log" && { cat "$work/dev.log"; fail "the app logged an error"; }

# Stacks name the app's file and line, from code that an update brought and from the bundle.
save App.tsx 's/onClick={() => setCount(count + 1)}/onClick={() => { if (count >= 5) throw new Error("thrown after an edit"); setCount(count + 1); }}/'
grep -q '^fernwick dev: refreshed App.tsx' "$work/dev.log" || fail "the throwing handler was not swapped in"
line=$(grep -n 'thrown after an edit' "$app/App.tsx" | cut -d: -f1)
click 'Pressed 5 times'
wait_for "$work/dev.log" "App.tsx:$line:"
echo r >&3
wait_for "$work/dev.log" 'full reload: asked for'
eventually 'Pressed 5 times' "the reload did not show the app"
click 'Pressed 5 times'
wait_count "App.tsx:$line:" 2 "the error from the bundle does not name App.tsx:$line"
exec 3>&-
echo "Screenshots: $build_dir/artifacts/tooling-dev-refreshed.png $build_dir/artifacts/tooling-dev-type-warning.png"
echo "fernwick dev swaps edited components in with their state (pid $pid)"
