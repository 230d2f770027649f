#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes of it with the
# committed .clang-format. The formatter's version is pinned: another version formats differently.
set -euo pipefail
cd "$1"
formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter is missing (scripts/packages.txt installs it)" >&2
  exit 1
fi
if [ -d .git ] || [ -f .git ]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o -path ./js/node_modules -prune \
    -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if ! "$formatter" --dry-run --Werror "${files[@]}" 2>/tmp/check-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/check-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
  echo "check-format: run  git ls-files '*.cpp' '*.h' | xargs $formatter -i" >&2
  rm -f /tmp/check-format.$$
  exit 1
fi
rm -f /tmp/check-format.$$
echo "check-format: ${#files[@]} files formatted"
