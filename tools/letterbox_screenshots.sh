#!/usr/bin/env bash
# Makes the README's pictures of the release build on displays that keep
# another mode: the real program with the real soundtrack full screen on
# Xvfb screens of 2560 x 1440 and 1280 x 800, each screen grabbed once the
# show's clock is SECONDS in, scaled to 640 pixels wide in a grey frame that
# marks the screen's edges, 256 colours.
#
#   tools/letterbox_screenshots.sh [BUILD_FOLDER] [OUT_FOLDER] [SECONDS]
#
# The clock is the soundtrack's, in real time whatever a frame costs, so the
# grabbed frame is drawn at about that time; on a software renderer, where a
# 1920 x 1080 frame takes seconds, only the few frames before it feed it.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(mkdir -p "${2:-docs}" && cd "${2:-docs}" && pwd)
seconds=${3:-60}

shoot() {
  local screen=$1 png=$2 display pid server
  local folder
  folder=$(mktemp -d)
  Xvfb -displayfd 1 -screen 0 "${screen}x24" +extension GLX -nolisten tcp -noreset >"$folder/display" 2>/dev/null &
  server=$!
  until [ -s "$folder/display" ]; do sleep 0.1; done
  display=:$(head -n 1 "$folder/display")
  (cd "$build" && DISPLAY=$display exec ./velmora2020-release) >/dev/null 2>&1 &
  pid=$!
  sleep "$seconds"
  # One frame grabbed first: the palette is made from a stream's end.
  ffmpeg -hide_banner -loglevel error -y -f x11grab -video_size "$screen" -i "$display" -frames:v 1 \
    -update 1 "$folder/grab.png"
  ffmpeg -hide_banner -loglevel error -y -i "$folder/grab.png" \
    -vf "scale=640:-1:flags=area,pad=iw+4:ih+4:2:2:color=0x808080,split[a][b];[a]palettegen=max_colors=256[p];[b][p]paletteuse=dither=none" \
    -frames:v 1 -update 1 "$png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$server"
  wait "$server" 2>/dev/null || true
  rm -rf "$folder"
  echo "$png: the release build on a $screen screen, $seconds s in"
}

shoot 2560x1440 "$out/release-2560x1440.png"
shoot 1280x800 "$out/release-1280x800.png"
