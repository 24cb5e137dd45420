#!/usr/bin/env bash
# Makes the README's animated excerpt: four seconds of the presentation from
# SECONDS on, rendered by scripts/render-farm at 320 x 180 and 30 fps, as a
# looping GIF of 15 frames a second with one palette for the whole clip (a
# few MB; a README shows a GIF where it would show no video).
#
#   tools/excerpt.sh [BUILD_FOLDER] [OUT.gif] [SECONDS]
#
# The build folder holds the capture program, velmora2020-seam,
# velmora2020-plan and the soundtrack.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
out=$(realpath -m "${2:-docs/excerpt.gif}")
from=${3:-60}
to=$((from + 4))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && "$root/scripts/render-farm" --capture ./velmora2020-capture --size 320x180 --fps 30 \
  --from "$from" --to "$to" --chunks 2 --work "$work/chunks" --out "$work/excerpt.mp4")
ffmpeg -hide_banner -loglevel error -y -i "$work/excerpt.mp4" \
  -vf "fps=15,split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=bayer:bayer_scale=3" \
  -loop 0 "$out"
echo "$out: $from to $to s, $(du -k "$out" | cut -f1) KiB"
