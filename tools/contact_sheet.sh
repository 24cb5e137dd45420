#!/usr/bin/env bash
# Makes the README's contact sheet: stills of the presentation at eight
# moments of its timeline, each drawn by velmora2020-capture at 30 fps after
# the warm-up its moment needs (src/presentation/warmup.h), tiled four by two into one PNG
# of 256 colours (the full-colour sheet is two and a half times larger and
# looks the same).
#
#   tools/contact_sheet.sh [BUILD_FOLDER] [OUT.png]
#
# The build folder holds the capture program and the soundtrack.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-docs/contact-sheet.png}
times=(12 30 60 90 120 150 175 185)

stills=$(mktemp -d)
trap 'rm -rf "$stills"' EXIT
for i in "${!times[@]}"; do
  (cd "$build" && ./velmora2020-capture --size 320x180 --fps 30 --still "${times[$i]}" --out "$stills/still-$i.png")
done
ffmpeg -hide_banner -loglevel error -y -i "$stills/still-%d.png" \
  -vf "tile=4x2:padding=4:color=black,split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=none" \
  -frames:v 1 -update 1 "$out"
echo "$out: ${times[*]} s"
