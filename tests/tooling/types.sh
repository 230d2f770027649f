#!/usr/bin/env bash
# The declarations of js/types and js/testing: a file that uses every module and component, and
# an app's test that uses every part of fernwick/testing, type-check; each marked mistake is an
# error at its line. The demo type-checks against them too.
set -euo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tsc="node $source_dir/js/node_modules/typescript/bin/tsc --noEmit --pretty false"

# check <settings> <file>: the file type-checks with js/types/<settings>.
check() {
  cat >"$work/tsconfig.json" <<JSON
{ "extends": "$source_dir/js/types/$1", "files": ["$here/types/$2"] }
JSON
  $tsc -p "$work/tsconfig.json" || { echo "FAIL: $2 does not type-check"; exit 1; }
}

# mistakes <settings> <file>: an error at each marked line of the file, and at no other.
mistakes() {
  cat >"$work/tsconfig.json" <<JSON
{ "extends": "$source_dir/js/types/$1", "files": ["$here/types/$2"] }
JSON
  $tsc -p "$work/tsconfig.json" >"$work/errors" || true
  local expected unexpected line
  expected=$(grep -n '// @expect-error$' "$here/types/$2" | cut -d: -f1)
  for line in $expected; do
    grep -q "$2($line," "$work/errors" || { cat "$work/errors"; echo "FAIL: no error at line $line of $2"; exit 1; }
  done
  unexpected=$(sed -n "s/.*$2(\([0-9]*\),.*/\1/p" "$work/errors" | sort -u | grep -vxF "$expected" || true)
  [ -z "$unexpected" ] || { cat "$work/errors"; echo "FAIL: errors at unmarked lines $unexpected of $2"; exit 1; }
}

check tsconfig.app.json uses.tsx
mistakes tsconfig.app.json mistakes.tsx
check tsconfig.test.json testing.test.tsx
mistakes tsconfig.test.json testing-mistakes.tsx

# The demo (JavaScript with JSX) against the same declarations, with its own tsconfig.json.
$tsc -p "$source_dir/js/demo/tsconfig.json" || { echo "FAIL: the demo does not type-check"; exit 1; }
echo "The declarations accept the API's uses and catch its mistakes"
