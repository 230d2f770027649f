#!/bin/sh
# The upload path side by side with the command-line tools on the same input, as ratios.
# Takes the build folder as $1. Inputs are made in a temporary folder and removed afterwards.
set -e
build="${1:?usage: run.sh <build folder>}"
bench="$build/bench/upload/bench_upload"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time of three runs of a command, in seconds.
best_of_three() {
  best=""
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    t=$(( end - start ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}
field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== Upload of a 256 MB file that is not a picture"
head -c 268435456 /dev/urandom > "$work/data.bin"
cat "$work/data.bin" > /dev/null
tool=$(best_of_three sh -c "base64 -w0 '$work/data.bin' > /dev/null")
ours=""
peak=0
for _ in 1 2 3; do
  line=$("$bench" upload "$work/data.bin")
  t=$(field "$line" seconds)
  if [ -z "$ours" ] || awk -v a="$t" -v b="$ours" 'BEGIN { exit !(a < b) }'; then ours=$t; peak=$(field "$line" peak_kb); fi
done
limit_kb=$(( (268435456 + 357913944) / 1024 + 65536 ))
echo "upload ${ours}s   base64 -w0 ${tool}s   ratio $(ratio "$ours" "$tool") (goal <= 0.8)"
echo "peak memory ${peak} kB   limit ${limit_kb} kB (file + text + 64 MB)   ratio $(ratio "$peak" "$limit_kb") (goal <= 1)"
rm -f "$work/data.bin"

echo "== Chunk: 25,000,000 characters into the script in three calls"
"$bench" chunk 25000000

echo "== Scaling to a 1024 bound (wall time of the whole process, best of three)"
vips black "$work/base.v" 6000 4000 --bands 3
vips gaussnoise "$work/noise.v" 6000 4000
vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/noise3.v"
vips cast "$work/noise3.v" "$work/img.v" uchar
vips copy "$work/img.v" "$work/photo.jpg[Q=90]"
vips copy "$work/img.v" "$work/photo.png"
vips crop "$work/img.v" "$work/crop.v" 0 0 4032 3024
vips copy "$work/crop.v" "$work/photo.heic"
printf '%-6s %10s %14s %10s %10s %14s\n' input ours vipsthumbnail convert ratio_vt convert/ours
for f in photo.jpg photo.png photo.heic; do
  ours=$(best_of_three "$bench" upload "$work/$f" 1024)
  vt=$(best_of_three vipsthumbnail "$work/$f" -s 1024x1024 -o "$work/out-vt.jpg[Q=50]")
  im=$(best_of_three convert "$work/$f" -resize 1024x1024 -quality 50 "$work/out-im.jpg")
  printf '%-6s %10s %14s %10s %10s %14s\n' "${f#photo.}" "$ours" "$vt" "$im" "$(ratio "$ours" "$vt")" "$(ratio "$im" "$ours")"
done
echo "(goals: ours <= 1.2 x vipsthumbnail; convert >= 3.5 x ours)"
