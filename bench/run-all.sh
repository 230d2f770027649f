#!/usr/bin/env bash
# Runs every benchmark area's run.sh with the build folder as its argument, then prints one table
# of every figure that has a goal: figure, ours, anchor, ratio, goal, met.
set -euo pipefail
build=$(realpath "${1:-build}")
cd "$(dirname "$0")"
table=$(mktemp)
trap 'rm -f "$table"' EXIT
export FERNWICK_BENCH_TABLE=$table
status=0
for script in */run.sh; do
  echo "== ${script%/run.sh}"
  bash "$script" "$build" || { echo "!! ${script%/run.sh} failed"; status=1; }
done
echo
echo "== Summary: each figure with a goal (ratio: ours over the anchor, times for <= goals, rates for >= goals)"
{ printf 'figure\tours\tanchor\tratio\tgoal\tmet\n'; cat "$table"; } | awk -F '\t' '
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } rows = NR; if (NF > cols) cols = NF }
  END { for (r = 1; r <= rows; r++) { line = ""; for (i = 1; i <= cols; i++) line = line sprintf("%-*s  ", width[i], cell[r, i]); sub(/ +$/, "", line); print line } }'
exit $status
