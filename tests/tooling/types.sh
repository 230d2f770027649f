#!/usr/bin/env bash
# The declarations of js/types: a file that uses every module and component type-checks, and each
# marked mistake is an error at its line. The demo type-checks against them too.
set -euo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tsc="node $source_dir/js/node_modules/typescript/bin/tsc --noEmit --pretty false"
cat >"$work/tsconfig.json" <<JSON
{ "extends": "$source_dir/js/types/tsconfig.app.json", "files": ["$here/types/uses.tsx"] }
JSON
$tsc -p "$work/tsconfig.json" || { echo "FAIL: the uses of the API do not type-check"; exit 1; }

cat >"$work/tsconfig.json" <<JSON
{ "extends": "$source_dir/js/types/tsconfig.app.json", "files": ["$here/types/mistakes.tsx"] }
JSON
$tsc -p "$work/tsconfig.json" >"$work/errors" || true
expected=$(grep -n '// @expect-error$' "$here/types/mistakes.tsx" | cut -d: -f1)
for line in $expected; do
  grep -q "mistakes.tsx($line," "$work/errors" || { cat "$work/errors"; echo "FAIL: no error at line $line"; exit 1; }
done
unexpected=$(sed -n 's/.*mistakes.tsx(\([0-9]*\),.*/\1/p' "$work/errors" | sort -u | grep -vxF "$expected" || true)
[ -z "$unexpected" ] || { cat "$work/errors"; echo "FAIL: errors at unmarked lines $unexpected"; exit 1; }

# The demo (JavaScript with JSX) against the same declarations, with its own tsconfig.json.
$tsc -p "$source_dir/js/demo/tsconfig.json" || { echo "FAIL: the demo does not type-check"; exit 1; }
echo "The declarations accept the API's uses and catch its mistakes"
