#!/usr/bin/env bash
# Measures the rounding noise that scripts/render-farm judges seams against:
# at each moment, the frames FRAME to FRAME+OVERLAP-1 drawn after WARMUP
# frames of history, once plainly and once with --nudge (the scene time
# changed in its last bits), compared by velmora2020-seam. Prints one line per
# moment and the largest difference, the floor for that size and rate.
#
#   tools/seam-floor.sh BUILD_FOLDER WxH FPS WARMUP OVERLAP SECONDS...
#
# The build folder holds the capture program, velmora2020-seam and the
# soundtrack.
set -euo pipefail
[ $# -ge 6 ] || { echo "usage: tools/seam-floor.sh BUILD_FOLDER WxH FPS WARMUP OVERLAP SECONDS..." >&2; exit 2; }
build=$(cd "$1" && pwd)
size=$2 fps=$3 warmup=$4 overlap=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
largest_blocks=0 largest_level=0
for seconds in "$@"; do
  first=$((seconds * fps))
  for variant in plain nudged; do
    nudge=()
    [ "$variant" = plain ] || nudge=(--nudge)
    (cd "$build" && ./velmora2020-capture --size "$size" --fps "$fps" --frames "$first:$((first + overlap))" \
      --warmup "$warmup" "${nudge[@]}" --out "$work/$variant.mkv" >/dev/null 2>&1)
  done
  read -r blocks level _ < <(for variant in plain nudged; do
    ffmpeg -nostdin -v error -i "file:$work/$variant.mkv" -f rawvideo -pix_fmt rgb24 -
  done | "$build/velmora2020-seam" "$size" "$overlap")
  echo "$seconds s: blocks $blocks, level $level"
  largest_blocks=$(awk -v a="$largest_blocks" -v b="$blocks" 'BEGIN { print (b > a ? b : a) }')
  largest_level=$(awk -v a="$largest_level" -v b="$level" 'BEGIN { print (b > a ? b : a) }')
done
echo "floor at $size, $fps fps, $warmup warm-up frames, $overlap frames: blocks $largest_blocks, level $largest_level"
