#!/usr/bin/env bash
# The database service beside better-sqlite3 on the same machine, schema and data:
#   bench/db/run.sh BUILD_FOLDER
# better-sqlite3@12 is installed once into BUILD_FOLDER/bench-db-node (it builds its native part
# from source when no prebuilt binary can be fetched, which takes a few minutes the first time).
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
node_folder="$build/bench-db-node"

if [ ! -d "$node_folder/node_modules/better-sqlite3" ]; then
  echo "-- installing better-sqlite3@12 into $node_folder"
  mkdir -p "$node_folder"
  npm install --prefix "$node_folder" --no-audit --no-fund --no-save better-sqlite3@12 >"$node_folder/install.log" 2>&1 \
    || { echo "better-sqlite3 could not be installed; see $node_folder/install.log"; exit 1; }
fi

rounds=5
rows=100000
lookups=10000
echo "-- $rows-row insert batch in one transaction, select of all rows, $lookups single-row selects by id; median of $rounds rounds"
ours=$("$build/bench/db/bench_db" "$here/workload.js" "$rows" "$lookups" "$rounds" 2>/dev/null | tee /dev/stderr | tail -n 1)
theirs=$(NODE_PATH="$node_folder/node_modules" node "$here/node-bench.js" "$rows" "$lookups" "$rounds")

node -e '
  const ours = JSON.parse(process.argv[1]);
  const theirs = JSON.parse(process.argv[2]);
  const rows = Number(process.argv[3]), lookups = Number(process.argv[4]);
  const line = (label, count, key) => {
    const rate = (ms) => (count / ms * 1000).toFixed(0).padStart(9);
    console.log(label.padEnd(24) + " better-sqlite3 " + rate(theirs[key]) + " rows/s   script " + rate(ours.script[key]) +
      " rows/s   ratio " + (theirs[key] / ours.script[key]).toFixed(2) + "   (native side alone: ratio " +
      (theirs[key] / ours.native[key]).toFixed(2) + ")");
  };
  console.log("SQLite: ours " + ours.sqlite + ", better-sqlite3 bundles " + theirs.sqlite + "; ratio = our rows/s over theirs, goal >= 1");
  line("insert batch", rows, "insertMs");
  line("select all rows", rows, "selectMs");
  line("single-row selects", lookups, "lookupMs");
' "$ours" "$theirs" "$rows" "$lookups"
