# Sourced by the benchmark scripts: table_row FIGURE OURS ANCHOR RATIO GOAL_OP BOUND appends one
# row of the summary table (see BenchTable.h) to $FERNWICK_BENCH_TABLE when that is set, and
# prints nothing.
table_row() {
  local figure=$1 ours=$2 anchor=$3 ratio=$4 op=$5 bound=$6 met
  met=$(awk -v r="$ratio" -v b="$bound" -v op="$op" 'BEGIN { print ((op == "<=" ? r <= b : r >= b) ? "yes" : "NO") }')
  if [ -n "${FERNWICK_BENCH_TABLE:-}" ]; then
    printf '%s\t%s\t%s\t%s\t%s %s\t%s\n' "$figure" "$ours" "$anchor" "$ratio" "$op" "$bound" "$met" >>"$FERNWICK_BENCH_TABLE"
  fi
}

# Busy-looping processes of normal priority, twice as many as cores: start_load starts them,
# stop_load ends them (scripts also call stop_load from their EXIT trap).
load_pids=()
start_load() {
  local i
  for i in $(seq $((2 * $(nproc)))); do
    sh -c 'while :; do :; done' &
    load_pids+=($!)
  done
}
stop_load() {
  if [ ${#load_pids[@]} -gt 0 ]; then
    kill "${load_pids[@]}" 2>/dev/null || true
    wait "${load_pids[@]}" 2>/dev/null || true
  fi
  load_pids=()
}
