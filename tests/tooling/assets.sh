#!/usr/bin/env bash
# An app that imports a PNG, an SVG, two fonts, JSON and text: `fernwick build` (type check
# included) and the shipped executable on the build under Xvfb, where both images load, the
# font is registered under the family its import gave, and a font whose file is gone is said to
# be missing; `fernwick dev`, which reloads a changed image; then `fernwick package`, whose .deb and .tar.gz carry the copied files beside the
# bundle, and the unpacked app, which finds them in its installed place.
source "$(dirname "$0")/common.sh" "$1" "$2"
fonts=/usr/share/fonts/truetype/dejavu
[ -f $fonts/DejaVuSerif.ttf ] && [ -f $fonts/DejaVuSansMono.ttf ] || fail "the DejaVu fonts are not installed ($fonts)"
new_app asset-app
files=$app/files
mkdir -p "$files"
convert -size 64x48 xc:'#d03030' -fill '#3050d0' -draw 'rectangle 16,12 47,35' "$files/logo.png"
cat >"$files/mark.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="80" height="80"><circle cx="40" cy="40" r="36" fill="#20a060"/></svg>
SVG
# The serif font under a family no installed font has, so that only its registration can make
# the views find it: the name is swapped in the font's name table, at the same length.
node -e '
const fs = require("fs");
let data = fs.readFileSync(process.argv[1]);
for (const [from, to] of [["DejaVu Serif", "Fernwk Serif"]]) {
  for (const encode of [(s) => Buffer.from(s, "utf16le").swap16(), (s) => Buffer.from(s, "latin1")]) {
    for (let at; (at = data.indexOf(encode(from))) >= 0; ) encode(to).copy(data, at);
  }
}
fs.writeFileSync(process.argv[2], data);
' $fonts/DejaVuSerif.ttf "$files/Serif.ttf"
cp $fonts/DejaVuSansMono.ttf "$files/Mono.ttf"
echo '{ "greeting": "Hello from JSON", "count": 3 }' >"$files/data.json"
printf 'Hello from a text file\n' >"$files/note.txt"

cat >"$app/App.tsx" <<'TSX'
import { useEffect } from 'react';
import { mount, Image, Text, View } from 'fernwick';
import logo from './files/logo.png';
import mark from './files/mark.svg';
import serif from './files/Serif.ttf';
import mono from './files/Mono.ttf';
import data from './files/data.json';
import note from './files/note.txt';

console.log(`FONT ${serif} | ${mono}`);
console.log(`DATA ${data.greeting} ${data.count} | ${note.trim()}`);

function Picture({ src, name }: { src: string; name: string }) {
  return (
    <Image
      src={src}
      objectFit="contain"
      style={{ width: 96, height: 96 }}
      onLoad={(event) => console.log(`IMAGE-LOADED ${name} ${event.width}x${event.height} ${src}`)}
      onError={(event) => console.log(`IMAGE-FAILED ${name} ${event.message}`)}
    />
  );
}

function App() {
  useEffect(() => console.log('FIRST-SCREEN'), []);
  return (
    <View style={{ padding: 24, gap: 12 }}>
      <View style={{ flexDirection: 'row', gap: 12 }}>
        <Picture src={logo} name="png" />
        <Picture src={mark} name="svg" />
      </View>
      <Text style={{ fontFamily: serif, fontSize: 32 }}>Serif: the quick brown fox</Text>
      <Text style={{ fontSize: 32 }}>Default: the quick brown fox</Text>
      <Text style={{ fontFamily: 'Fernwk Serif', fontSize: 20 }}>By name: {data.greeting}</Text>
      <Text style={{ fontFamily: mono }}>{note}</Text>
    </View>
  );
}

mount('Fernwick', App);
TSX
(cd "$app" && npx --offline fernwick build) || fail "fernwick build failed"
for pattern in 'logo-*.png' 'mark-*.svg' 'Serif-*.ttf' 'Mono-*.ttf'; do
  compgen -G "$app/build/assets/$pattern" >/dev/null || fail "build/assets has no $pattern"
done
grep -q 'Hello from a text file' "$app/build/main.jsbundle" || fail "the text file is not in the bundle"

# The shipped executable beside a copy of the build, without the monospaced font's file.
start_display
mkdir -p "$work/run"
cp "$build_dir/fernwick" "$work/run/fernwick"
cp -r "$app/build" "$work/run/Resources"
rm "$work"/run/Resources/assets/Mono-*.ttf
"$work/run/fernwick" >"$work/app.log" 2>&1 &
pids+=($!)
wait_for "$work/app.log" FIRST-SCREEN
wait_for "$work/app.log" 'IMAGE-LOADED svg'
wait_for "$work/app.log" 'IMAGE-LOADED png'
sleep 1
shot=$build_dir/artifacts/tooling-assets.png
import -window root "$shot"
echo "Screenshot: $shot"
cat "$work/app.log"
grep -q '^FONT Fernwk Serif | DejaVu Sans Mono$' "$work/app.log" || fail "the fonts' imports did not give their families"
grep -q '^DATA Hello from JSON 3 | Hello from a text file$' "$work/app.log" || fail "the JSON or text import did not give its content"
grep -Eq "^IMAGE-LOADED png 64x48 file://$work/run/Resources/assets/logo-[A-Z0-9]+\.png$" "$work/app.log" \
  || fail "the PNG did not load from the bundle's folder"
grep -q '^IMAGE-LOADED svg 80x80 ' "$work/app.log" || fail "the SVG did not load at its size"
grep -q 'Serif.*could not\|not "Fernwk Serif"' "$work/app.log" && fail "the serif font was not registered as its import said"
grep -Eq "The font $work/run/Resources/assets/Mono-[A-Z0-9]+\.ttf could not be registered: there is no such file" "$work/app.log" \
  || fail "the missing font's file was not reported"
grep -q 'Uncaught\|IMAGE-FAILED' "$work/app.log" && fail "the app logged an error"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

# `fernwick dev` copies them beside its own build (JSON and text in the importer's module), and a
# changed image comes with a new copy.
(cd "$app" && exec node "$tool" dev --no-typecheck </dev/null >"$work/dev.log" 2>&1) &
pids+=($!)
dev_png="IMAGE-LOADED png 64x48 file://$app/build/dev/assets/logo-"
wait_for "$work/dev.log" "$dev_png"
grep -q '^DATA Hello from JSON 3 | Hello from a text file$' "$work/dev.log" || fail "the JSON or text import did not give its content under fernwick dev"
first=$(grep -o "$dev_png[A-Z0-9]*" "$work/dev.log")
convert -size 64x48 xc:'#30d030' "$files/logo.png"
for _ in $(seq 300); do
  [ "$(grep -c "$dev_png" "$work/dev.log")" -ge 2 ] && break
  sleep 0.1
done
second=$(grep -o "$dev_png[A-Z0-9]*" "$work/dev.log" | tail -1)
cat "$work/dev.log"
[ -n "$second" ] && [ "$second" != "$first" ] || fail "the changed image did not show under fernwick dev"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

# The package carries the copies beside the bundle; unpacked, the app loads them from there.
(cd "$app" && npx --offline fernwick package) || fail "fernwick package failed"
deb=$(ls "$app"/dist/*.deb)
tarball=$(ls "$app"/dist/*.tar.gz)
dpkg-deb --contents "$deb" >"$work/contents"
tar -tzf "$tarball" >"$work/tarred"
for pattern in 'logo-[A-Z0-9]+\.png' 'mark-[A-Z0-9]+\.svg' 'Serif-[A-Z0-9]+\.ttf' 'Mono-[A-Z0-9]+\.ttf'; do
  grep -Eq " \./usr/lib/asset-app/share/fernwick/assets/$pattern$" "$work/contents" || fail "the .deb lacks assets/$pattern"
  grep -Eq "^usr/lib/asset-app/share/fernwick/assets/$pattern$" "$work/tarred" || fail "the .tar.gz lacks assets/$pattern"
done
[ "$(grep -c '/share/fernwick/assets/.' "$work/contents")" -eq 4 ] || fail "the .deb carries other copies than the four imported"
root=$work/root
mkdir -p "$root"
tar -xzf "$tarball" -C "$root"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/asset-app" >"$work/installed.log" 2>&1 &
pids+=($!)
wait_for "$work/installed.log" 'IMAGE-LOADED svg'
wait_for "$work/installed.log" "IMAGE-LOADED png 64x48 file://$root/usr/lib/asset-app/share/fernwick/assets/logo-"
grep -q 'could not be registered\|IMAGE-FAILED' "$work/installed.log" && { cat "$work/installed.log"; fail "the installed app misses a file"; }
echo "The app's imported files build, show, and travel in its package"
