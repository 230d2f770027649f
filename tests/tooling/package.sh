#!/usr/bin/env bash
# `fernwick package`: the .deb's metadata and files, an install into a throwaway root with dpkg,
# the .desktop entry and AppStream metainfo validated, the tarball holding the same tree, and
# the installed application starting from its installed place.
source "$(dirname "$0")/common.sh" "$1" "$2"
new_app pack-app
sed -i "s|^export function App() {|function Mark() { useEffect(() => console.log('INSTALLED-APP-RAN'), []); return null; }\nexport function App() {|" "$app/App.tsx"
sed -i "s|^    </View>|      <Mark />\n    </View>|" "$app/App.tsx"
(cd "$app" && npx --offline fernwick package) || fail "fernwick package failed"
deb=$(ls "$app"/dist/*.deb)
tarball=$(ls "$app"/dist/*.tar.gz)

dpkg-deb --info "$deb" | tee "$work/info"
for field in 'Package: pack-app' 'Version: 0.1.0' 'Architecture:' 'Depends:.*libqt6widgets6' 'Depends:.*libjavascriptcoregtk-4.1' \
    'Depends:.*libqt6printsupport6' 'Depends:.*libcups2' 'Depends:.*libqt6network6' 'Depends:.*libqt6websockets6'; do
  grep -Eq " $field" "$work/info" || fail "the control file has no '$field'"
done
dpkg-deb --contents "$deb" | tee "$work/contents"
id=com.example.pack_app
for path in ./usr/bin/pack-app ./usr/lib/pack-app/bin/pack-app ./usr/lib/pack-app/share/fernwick/main.jsbundle \
    ./usr/lib/pack-app/share/fernwick/Info.json ./usr/share/applications/$id.desktop \
    ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/lib/pack-app/lib/fernwick/libfernwick_pictures.so ./usr/lib/pack-app/lib/fernwick/libfernwick_print.so \
    ./usr/lib/pack-app/lib/fernwick/libfernwick_net.so; do
  grep -q " $path" "$work/contents" || fail "the package lacks $path"
done
grep -q '^-rwxr-xr-x root/root .* ./usr/lib/pack-app/bin/pack-app$' "$work/contents" || fail "the executable is not root-owned 0755"

# A throwaway root with a dpkg database of its own.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" || fail "dpkg could not install the package"
dpkg --root="$root" -s pack-app | grep -q 'Status: install ok installed' || fail "dpkg does not list the package as installed"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate refused the .desktop file"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli refused the metainfo"
grep -q '^Icon='"$id"'$' "$root/usr/share/applications/$id.desktop" || fail "the .desktop file names another icon"
# The windows' WM_CLASS instance is the app's id, which the desktop entry names; the installed
# Info.json gives the host that id and the name, and the window icon beside it.
grep -q '^StartupWMClass='"$id"'$' "$root/usr/share/applications/$id.desktop" || fail "the .desktop file has no StartupWMClass=$id"
info=$root/usr/lib/pack-app/share/fernwick/Info.json
grep -q '"AppId": "'"$id"'"' "$info" && grep -q '"AppName": "Pack App"' "$info" && grep -q '"AppIcon": "icon.svg"' "$info" \
  || { cat "$info"; fail "the installed Info.json does not carry the app's identity"; }
[ -s "$root/usr/lib/pack-app/share/fernwick/icon.svg" ] || fail "the window icon is not installed beside Info.json"
grep -Eq ' Depends:.*libqt6svg6' "$work/info" || fail "the package does not depend on the SVG image plugin its icon needs"

# The tarball: the same files as the package.
(cd "$root" && find usr -path usr/share/doc -prune -o \( -type f -o -type l \) -print | sort) >"$work/installed"
tar -tzf "$tarball" | grep -v '/$' | sort >"$work/tarred"
diff "$work/installed" "$work/tarred" || fail "the tarball and the package differ"

# Started through its /usr/bin link, it finds its bundle in its own prefix.
QT_QPA_PLATFORM=offscreen "$root/usr/bin/pack-app" >"$work/installed.log" 2>&1 &
pids+=($!)
wait_for "$work/installed.log" INSTALLED-APP-RAN
echo "The package installs, validates and starts"
