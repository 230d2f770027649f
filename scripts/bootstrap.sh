#!/usr/bin/env bash
# Installs what the build, the application and the tests need on Debian 12: the Debian packages
# listed in scripts/packages.txt (apt runs only when one is missing) and the npm packages of js/.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/packages.txt | tr -s ' \t' '\n' | sed '/^$/d')
missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages of js/, when it declares any and they are not installed yet.
if [ -f js/package.json ] && node -e 'const p=require("./js/package.json");process.exit(Object.keys({...p.dependencies,...p.devDependencies}).length?0:1)'; then
  if [ ! -d js/node_modules ] || [ js/package.json -nt js/node_modules ] || { [ -f js/package-lock.json ] && [ js/package-lock.json -nt js/node_modules ]; }; then
    (cd js && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi && touch node_modules)
  fi
fi
