#!/usr/bin/env bash
# The database service beside its two Node peers on the same machine, schema and data: the
# synchronous better-sqlite3 and the asynchronous sqlite3, whose every call also crosses to a
# worker thread and back. Run idle and then loaded (busy-looping processes, twice as many as
# cores). Ratios are rows/s, ours over theirs. Beside them, the same workload on SQLite's C API
# with nothing around it, the floor for any wrapper of our SQLite, for reading the goals against.
#   bench/db/run.sh BUILD_FOLDER
# The peers are built from source once into BUILD_FOLDER/bench-db-node (a few minutes the first
# time); js/package.json does not list them.
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/table.sh"
trap stop_load EXIT
node_folder="$build/bench-db-node"
peers=(better-sqlite3@12.9.0 sqlite3@6.0.1)

if [ ! -d "$node_folder/node_modules/better-sqlite3" ] || [ ! -d "$node_folder/node_modules/sqlite3" ]; then
  echo "-- building ${peers[*]} from source into $node_folder"
  mkdir -p "$node_folder"
  [ -f "$node_folder/package.json" ] || echo '{ "name": "bench-db-node", "private": true }' >"$node_folder/package.json"
  # The headers of the installed Node, so that nothing is downloaded for the build; sqlite3 links
  # the system's SQLite (the one our service uses), better-sqlite3 builds the copy it bundles.
  (cd "$node_folder" && npm_config_nodedir=/usr npm_config_build_from_source=true npm_config_sqlite=/usr \
    npm install --no-audit --no-fund --save-exact \
    "${peers[@]}" >"$node_folder/install.log" 2>&1) \
    || { echo "the Node peers could not be built; see $node_folder/install.log"; exit 1; }
fi

rounds=${FERNWICK_BENCH_DB_ROUNDS:-3}
rows=100000
lookups=10000
compare() {
  local condition=$1 ours theirs
  echo "-- $condition: $rows-row insert batch in one transaction, select of all rows, $lookups single-row selects by id; median of $rounds rounds"
  # Its readable lines are shown; its last line is the JSON the comparison reads.
  ours=$("$build/bench/db/bench_db" "$here/workload.js" "$rows" "$lookups" "$rounds" 2>/dev/null)
  printf '%s\n' "$ours" | sed '$d'
  ours=$(printf '%s\n' "$ours" | tail -n 1)
  theirs=$(NODE_PATH="$node_folder/node_modules" node "$here/node-bench.js" "$rows" "$lookups" "$rounds")
  node -e '
    const [ours, theirs] = [JSON.parse(process.argv[1]), JSON.parse(process.argv[2])];
    const [rows, lookups, condition] = [Number(process.argv[3]), Number(process.argv[4]), process.argv[5]];
    const counts = { insertMs: rows, selectMs: rows, lookupMs: lookups };
    const names = { insertMs: "insert", selectMs: "select all", lookupMs: "single-row selects" };
    const rate = (ms, key) => counts[key] / ms * 1000;
    console.log("SQLite: ours " + ours.sqlite + ", better-sqlite3 " + theirs.better.sqlite + ", sqlite3 " + theirs.async.sqlite);
    for (const key of ["insertMs", "selectMs", "lookupMs"]) {
      const r = (ms) => rate(ms, key).toFixed(0).padStart(9);
      console.log(names[key].padEnd(20) + " rows/s: script " + r(ours.script[key]) + "  native " + r(ours.native[key]) +
        "  better-sqlite3 " + r(theirs.better[key]) + "  sqlite3 " + r(theirs.async[key]) + "  C API " + r(ours.direct[key]));
    }
    // Each side against the C API on our SQLite, for reading the goals above against what this
    // SQLite itself allows (no goal: the C API builds nothing from the rows).
    const share = (side) => ["insertMs", "selectMs", "lookupMs"].map((key) => names[key] + " " + (ours.direct[key] / side[key]).toFixed(2)).join(", ");
    console.log("rows/s over the C API: native: " + share(ours.native) + "; better-sqlite3: " + share(theirs.better));
    // figure, ours, anchor, ratio (rows/s ours over theirs), bound
    const row = (figure, ourMs, theirMs, key, bound) => {
      const ratio = theirMs / ourMs;
      console.log([figure + ", " + condition, rate(ourMs, key).toFixed(0) + " rows/s", rate(theirMs, key).toFixed(0) + " rows/s",
        ratio.toFixed(2), bound].join("\t"));
    };
    for (const key of ["insertMs", "selectMs", "lookupMs"])
      row("db " + names[key] + ": script vs sqlite3", ours.script[key], theirs.async[key], key, "1.00");
    row("db select all: script vs better-sqlite3", ours.script.selectMs, theirs.better.selectMs, "selectMs", "1.00");
    for (const key of ["insertMs", "selectMs", "lookupMs"])
      row("db " + names[key] + ": native vs better-sqlite3", ours.native[key], theirs.better[key], key, "1.50");
  ' "$ours" "$theirs" "$rows" "$lookups" "$condition" | while IFS=$'\t' read -r figure our anchor ratio bound; do
    if [ -z "$anchor" ]; then echo "$figure"; continue; fi
    printf '%-58s ours %14s  anchor %14s  ratio %5s (goal >= %s)\n' "$figure" "$our" "$anchor" "$ratio" "$bound"
    table_row "$figure" "$our" "$anchor" "$ratio" ">=" "$bound"
  done
}

compare idle
start_load
compare "loaded: $((2 * $(nproc))) busy processes"
stop_load
