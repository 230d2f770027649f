#!/usr/bin/env bash
# The upload path side by side with the command-line tools on the same input, as ratios of whole
# processes (our benchmark process from start to exit against each tool's process).
# Takes the build folder as $1. The large file is made in a temporary folder and removed afterwards;
# the pictures are made once and kept under the build folder.
set -euo pipefail
build=$(realpath "${1:?usage: run.sh <build folder>}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/table.sh"
bench="$build/bench/upload/bench_upload"
work=$(mktemp -d)
trap 'stop_load; rm -rf "$work"' EXIT

# Wall time of one run of a command, in nanoseconds.
time_once() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  end=$(date +%s%N)
  echo $(( end - start ))
}
# Best wall time of three runs of a command, in seconds.
best_of_three() {
  local best="" t
  for _ in 1 2 3; do
    t=$(time_once "$@") || return 1
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}
# Median of wall times in nanoseconds, one a line, in seconds.
median_seconds() { sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)] / 1e9}'; }
field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== Upload of a 256 MB file that is not a picture (whole processes, best of three)"
head -c 268435456 /dev/urandom > "$work/data.bin"
cat "$work/data.bin" > /dev/null
tool=$(best_of_three sh -c "base64 -w0 '$work/data.bin' > /dev/null")
ours=$(best_of_three "$bench" upload "$work/data.bin")
peak=$(field "$("$bench" upload "$work/data.bin" 2>/dev/null)" peak_kb)
limit_kb=$(( (268435456 + 357913944) / 1024 + 65536 ))
r=$(ratio "$ours" "$tool")
echo "upload ${ours}s   base64 -w0 ${tool}s   ratio $r (goal <= 0.8)"
table_row "upload 256 MB vs base64 -w0 (process)" "${ours} s" "${tool} s" "$r" "<=" 0.80
r=$(ratio "$peak" "$limit_kb")
echo "peak memory ${peak} kB   limit ${limit_kb} kB (file + text + 64 MB)   ratio $r (goal <= 1)"
table_row "upload 256 MB peak memory vs file + text + 64 MB" "${peak} kB" "${limit_kb} kB" "$r" "<=" 1.00
rm -f "$work/data.bin"

echo "== Chunk: 25,000,000 characters into the script in three calls"
"$bench" chunk 25000000

echo "== Scaling to a 1024 bound"
# Photograph-like inputs (smooth colour fields with grain), made once and kept in the build folder.
inputs="$build/bench/upload/inputs"
mkdir -p "$inputs"
if [ ! -s "$inputs/photo.jpg" ] || [ ! -s "$inputs/photo.png" ] || [ ! -s "$inputs/photo.heic" ] || [ ! -s "$inputs/photo-6000.heic" ]; then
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
  heif-enc -q 70 -p preset=ultrafast -o "$inputs/photo.heic" "$work/crop.png" >/dev/null
  heif-enc -q 70 -p preset=ultrafast -o "$inputs/photo-6000.heic" "$inputs/photo.png" >/dev/null
  rm -f "$work"/*.v "$work/crop.png"
fi
# ImageMagick from Debian's package, by its full path: another convert may come first on PATH.
magick=/usr/bin/convert
size_of() { vipsheader "$1" 2>/dev/null | sed -n 's/^[^:]*: \([0-9]*x[0-9]*\) .*/\1/p'; }

# Every side makes the picture size ours makes (the tools are told it exactly: 682 rows where
# their own rounding would give 683), as a JPEG of quality 50; whole processes. The sides take
# turns, five rounds, and each gives the median of its five: on a loaded machine a side's runs
# taken one after another would meet a different phase of the load than the other side's, and
# the best of a few is whichever run the load happened to spare.
rounds=5
scale() {
  local condition=$1 f in size vt im ours r t
  echo "-- $condition (seconds; whole processes taking turns, median of $rounds)"
  printf '%-12s %7s %9s %8s  %7s %11s  %-9s\n' input ours vipsthmb convert ours/vt convert/ours size
  for f in photo.jpg photo.png photo.heic photo-6000.heic; do
    in="$inputs/$f"
    "$bench" upload "$in" 1024 "$work/out-ours.jpg" >/dev/null 2>&1
    size=$(size_of "$work/out-ours.jpg")
    # ImageMagick only where it can shrink while loading (JPEG): for PNG and HEIC the full
    # decode is everyone's floor, and its goal is retired.
    local ours_ns=() vt_ns=() im_ns=()
    for _ in $(seq "$rounds"); do
      t=$(time_once "$bench" upload "$in" 1024) || return 1
      ours_ns+=("$t")
      t=$(time_once vipsthumbnail "$in" -s "${size}!" -o "$work/out-vt.jpg[Q=50]") || return 1
      vt_ns+=("$t")
      if [ "$f" = photo.jpg ]; then
        t=$(time_once "$magick" "$in" -resize "${size}!" -quality 50 "$work/out-im.jpg") || return 1
        im_ns+=("$t")
      fi
    done
    ours=$(printf '%s\n' "${ours_ns[@]}" | median_seconds)
    vt=$(printf '%s\n' "${vt_ns[@]}" | median_seconds)
    r=$(ratio "$ours" "$vt")
    im=- imr=-
    if [ "$f" = photo.jpg ]; then
      im=$(printf '%s\n' "${im_ns[@]}" | median_seconds)
      imr=$(ratio "$im" "$ours")
    fi
    [ "$(size_of "$work/out-vt.jpg")" = "$size" ] || echo "(vipsthumbnail made $(size_of "$work/out-vt.jpg"), ours $size)"
    printf '%-12s %7s %9s %8s  %7s %11s  %-9s\n' "${f#photo.}" "$ours" "$vt" "$im" "$r" "$imr" "$size"
    table_row "upload $(size_of "$in") ${f##*.} to 1024 vs vipsthumbnail, $condition" "${ours} s" "${vt} s" "$r" "<=" 1.20
    if [ "$f" = photo.jpg ]; then
      table_row "upload $(size_of "$in") jpg to 1024 vs convert, $condition" "${ours} s" "${im} s" "$(ratio "$ours" "$im")" "<=" 0.29
    fi
    rm -f "$work"/out-*.jpg
  done
}
scale idle
start_load
scale "loaded: $((2 * $(nproc))) busy processes"
stop_load
echo "(goals: ours <= 1.2 x vipsthumbnail, idle and loaded; convert >= 3.5 x ours on JPEG, i.e. ours <= 0.29 x convert)"
