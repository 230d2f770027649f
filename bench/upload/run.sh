#!/bin/sh
# The upload path side by side with the command-line tools on the same input, as ratios.
# Takes the build folder as $1. The large file is made in a temporary folder and removed afterwards;
# the pictures are made once and kept under the build folder.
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
  line=$("$bench" upload "$work/data.bin" 2>/dev/null)
  t=$(field "$line" seconds)
  if [ -z "$ours" ] || awk -v a="$t" -v b="$ours" 'BEGIN { exit !(a < b) }'; then ours=$t; peak=$(field "$line" peak_kb); fi
done
limit_kb=$(( (268435456 + 357913944) / 1024 + 65536 ))
echo "upload ${ours}s   base64 -w0 ${tool}s   ratio $(ratio "$ours" "$tool") (goal <= 0.8)"
echo "peak memory ${peak} kB   limit ${limit_kb} kB (file + text + 64 MB)   ratio $(ratio "$peak" "$limit_kb") (goal <= 1)"
rm -f "$work/data.bin"

echo "== Chunk: 25,000,000 characters into the script in three calls"
"$bench" chunk 25000000

echo "== Scaling to a 1024 bound"
# Photograph-like inputs (smooth colour fields with grain), made once and kept in the build folder.
inputs="$build/bench/upload/inputs"
mkdir -p "$inputs"
if [ ! -s "$inputs/photo.jpg" ] || [ ! -s "$inputs/photo.png" ] || [ ! -s "$inputs/photo.heic" ]; then
  echo "(making the inputs once under $inputs)"
  vips perlin "$work/r.v" 6000 4000 --cell-size 400 --uchar --seed 1
  vips perlin "$work/g.v" 6000 4000 --cell-size 150 --uchar --seed 2
  vips perlin "$work/b.v" 6000 4000 --cell-size 700 --uchar --seed 3
  vips bandjoin "$work/r.v $work/g.v $work/b.v" "$work/rgb.v"
  vips gaussnoise "$work/grain.v" 6000 4000 --sigma 12 --mean 0
  vips add "$work/rgb.v" "$work/grain.v" "$work/sum.v"
  vips cast "$work/sum.v" "$work/img.v" uchar
  vips copy "$work/img.v" "$inputs/photo.jpg[Q=90]"
  vips copy "$work/img.v" "$inputs/photo.png"
  vips crop "$work/img.v" "$work/crop.v" 0 0 4032 3024
  # The HEVC encoder at its fastest preset takes seconds; through libvips it takes most of a minute.
  vips copy "$work/crop.v" "$work/crop.png"
  if command -v heif-enc >/dev/null 2>&1; then
    heif-enc -q 70 -p preset=ultrafast -o "$inputs/photo.heic" "$work/crop.png" >/dev/null
  else
    vips copy "$work/crop.v" "$inputs/photo.heic"
  fi
  rm -f "$work"/*.v "$work/crop.png"
fi
# ImageMagick from Debian's package, by its full path: another convert may come first on PATH.
magick=/usr/bin/convert

# The least "seconds" that three in-process uploads report.
best_path() {
  best=""
  for _ in 1 2 3; do
    t=$(field "$("$@" 2>/dev/null)" seconds)
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  printf '%s' "$best"
}
size_of() { vipsheader "$1" 2>/dev/null | sed -n 's/^[^:]*: \([0-9]*x[0-9]*\) .*/\1/p'; }

echo "path: our upload from the panel's answer to the resolved description (libvips started inside);"
echo "process: the whole benchmark process; tools: the whole tool process. Best of three, seconds."
printf '%-5s %7s %8s %8s %8s  %9s %9s %11s  %-9s %-9s %-9s\n' input path process vipsthmb convert \
  path/vt proc/vt convert/path ours vipsthmb convert
for f in photo.jpg photo.png photo.heic; do
  in="$inputs/$f"
  path=$(best_path "$bench" upload "$in" 1024)
  process=$(best_of_three "$bench" upload "$in" 1024)
  vt=$(best_of_three vipsthumbnail "$in" -s 1024x1024 -o "$work/out-vt.jpg[Q=50]")
  im=$(best_of_three "$magick" "$in" -resize 1024x1024 -quality 50 "$work/out-im.jpg")
  "$bench" upload "$in" 1024 "$work/out-ours.jpg" >/dev/null 2>&1
  printf '%-5s %7s %8s %8s %8s  %9s %9s %11s  %-9s %-9s %-9s\n' "${f#photo.}" "$path" "$process" "$vt" "$im" \
    "$(ratio "$path" "$vt")" "$(ratio "$process" "$vt")" "$(ratio "$im" "$path")" \
    "$(size_of "$work/out-ours.jpg")" "$(size_of "$work/out-vt.jpg")" "$(size_of "$work/out-im.jpg")"
  rm -f "$work"/out-*.jpg
done
echo "(goals: ours <= 1.2 x vipsthumbnail; convert >= 3.5 x ours; ours cuts 682.67 to 682 where the tools round to 683)"
