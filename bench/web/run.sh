#!/usr/bin/env bash
# TextEncoder/TextDecoder and atob/btoa on 100 MB: Fernwick's runtime against Node on the same
# script, twice, each round measured back to back. A ratio above 1 means Fernwick is faster.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
for run in 1 2; do
  ours=$(QT_QPA_PLATFORM=offscreen "$build/bench/web/bench_web_codec" "$here/codec.js")
  node_figures=$(node --max-old-space-size=8192 "$here/codec.js")
  node -e '
    const [run, ours, theirs] = [process.argv[1], JSON.parse(process.argv[2]), JSON.parse(process.argv[3])];
    console.log(`run ${run}: 100 MB, best of three, ms (ratio = Node time / Fernwick time)`);
    for (const name of Object.keys(ours))
      console.log(`  ${name.padEnd(13)} Fernwick ${ours[name].toFixed(1).padStart(8)}  Node ${theirs[name].toFixed(1).padStart(8)}  ratio ${(theirs[name] / ours[name]).toFixed(2)}`);
  ' "$run" "$ours" "$node_figures"
done
