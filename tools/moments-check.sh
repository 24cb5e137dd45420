#!/usr/bin/env bash
# Holds a start mid-show against the show drawn in sequence: at each moment,
# the capture program's --still (its own warm-up, the policy's count at that
# rate) against the frame of one run from the start, judged by the picture
# measure (mean level of each channel, mean luma of 16 x 9 blocks) against
# the rounding noise: two copies of the run with the field of view changed in
# its last bit, up and down, all along (velmora2020-probe --branch, --nudge),
# each as much the show as the run itself; the floor is the larger of the
# two, each averaged over the five frames up to the moment. In the bright
# passage from 150 s a copy nudged only 90 frames before the moment stays
# closer to the run than a copy nudged all along (at 320 x 180, 170 s: 4.3
# blocks and 0.7 levels against 16.9 and 6.8), which would hold a start to a
# tighter bound than the show itself keeps. At 60 fps the still draws the
# frames the editor draws after a jump there (60 steps a second from cleared
# targets).
#
#   tools/moments-check.sh [--chunks FOLDER] BUILD_FOLDER WxH FPS SECONDS...
#
# With --chunks the frame judged is the one the farm drew, read from the
# lossless chunk holding it in FOLDER (render-farm's OUT.chunks), not a still;
# the warm-up column is that chunk's.
#
# The run from the start begins at 0 for moments before 103.5 s and at the
# black frames of 103.5 s for the later ones: the feedback has faded to
# nothing there, and a run from there draws the run from 0 bit for bit ten
# frames on. Prints a line per moment; "x floor" is the mean of the two
# measures as multiples of their floors (the tests allow 2).
set -euo pipefail
usage="usage: tools/moments-check.sh [--chunks FOLDER] BUILD_FOLDER WxH FPS SECONDS..."
chunks=
if [ "${1:-}" = --chunks ]; then
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
  chunks=$(cd "$2" && pwd)
  shift 2
fi
[ $# -ge 4 ] || { echo "$usage" >&2; exit 2; }
build=$(cd "$1" && pwd)
size=$2 fps=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
blackout=103.5

frame_of() { awk -v s="$1" -v f="$fps" 'BEGIN { n = s * f; printf "%d", (n == int(n) ? n : int(n) + 1) }'; }

# The runs from the start: one before the blackout, one after it.
for part in early late; do
  first=0
  [ "$part" = early ] || first=$(frame_of "$blackout")
  last=-1
  for seconds in "$@"; do
    early=$(awk -v s="$seconds" -v b="$blackout" 'BEGIN { print (s < b ? 1 : 0) }')
    { [ "$part" = early ] && [ "$early" = 1 ]; } || { [ "$part" = late ] && [ "$early" = 0 ]; } || continue
    n=$(frame_of "$seconds")
    [ "$n" -le "$last" ] || last=$n
  done
  [ "$last" -ge 0 ] || continue
  echo "drawing frames $first to $last in sequence at $size, $fps fps, and two nudged copies" >&2
  "$build/velmora2020-probe" --size "$size" --fps "$fps" --from "$first" --to "$((last + 1))" \
    --branch "$((first + 1)):$((last + 1))" --branch-out "$work/up-$part.txt" >"$work/show-$part.txt"
  "$build/velmora2020-probe" --size "$size" --fps "$fps" --from "$first" --to "$((last + 1))" \
    --nudge -1 >"$work/down-$part.txt"
done
cat "$work"/show-*.txt >"$work/show.txt"
for copy in up down; do
  cat "$work/$copy"-*.txt >"$work/$copy.txt"
  "$build/velmora2020-probe" --compare "$work/show.txt" "$work/$copy.txt" >"$work/floor-$copy.txt"
done

printf '%-8s %-8s %-22s %-22s %-18s %-18s %s\n' moment warm-up "picture (R, G, B)" "show (R, G, B)" "blocks (floor)" "level (floor)" "x floor"
for seconds in "$@"; do
  n=$(frame_of "$seconds")
  if [ -n "$chunks" ]; then
    chunk= start=
    for manifest in "$chunks"/chunk-*.manifest; do
      range=$(sed -n 's/^frames=//p' "$manifest")
      if [ "$((10#${range%:*}))" -le "$n" ] && [ "$n" -lt "$((10#${range#*:}))" ]; then
        chunk=${manifest%.manifest} start=$((10#${range%:*}))
        break
      fi
    done
    [ -n "$chunk" ] || { echo "no chunk in $chunks holds frame $n" >&2; exit 1; }
    warmup=$(sed -n 's/^warmup=//p' "$chunk.manifest")
    ffmpeg -nostdin -y -v error -i "file:$chunk.mkv" -vf "select=eq(n\\,$((n - start)))" -frames:v 1 \
      -f rawvideo -pix_fmt rgb24 "file:$work/picture.rgb"
  else
    warmup=$(cd "$build" && ./velmora2020-capture --size "$size" --fps "$fps" --still "$seconds" \
      --out "$work/still.png" 2>&1 >/dev/null | sed -n 's/.*warm-up \([0-9]*\) frames.*/\1/p' | head -1)
    ffmpeg -nostdin -y -v error -i "$work/still.png" -f rawvideo -pix_fmt rgb24 "file:$work/picture.rgb"
  fi
  python3 -c '
import sys
w, h, n = (int(v) for v in sys.argv[1:4])
rgb = sys.stdin.buffer.read()
level = [0.0, 0.0, 0.0]
blocks, counts = [0.0] * 144, [0] * 144
for y in range(h):
    row = min(y * 9 // h, 8)
    for x in range(w):
        at = (y * w + x) * 3
        r, g, b = rgb[at], rgb[at + 1], rgb[at + 2]
        level[0] += r; level[1] += g; level[2] += b
        k = row * 16 + min(x * 16 // w, 15)
        blocks[k] += 0.2126 * r + 0.7152 * g + 0.0722 * b
        counts[k] += 1
print(n, *("%.3f" % (v / (w * h)) for v in level), *("%.2f" % (blocks[k] / max(counts[k], 1)) for k in range(144)))
' "${size%x*}" "${size#*x}" "$n" <"$work/picture.rgb" >"$work/still.txt"
  awk -v n="$n" -v w="$warmup" -v s="$seconds" '
    FILENAME ~ /floor-(up|down).txt$/ { if ($1 > n - 5 && $1 <= n) { b[FILENAME] += $2; l[FILENAME] += $3; c[FILENAME]++ } next }
    FILENAME ~ /show.txt$/ { if ($1 == n) { for (i = 2; i <= 4; i++) show[i] = $i; for (i = 5; i <= NF; i++) sb[i] = $i } next }
    { for (i = 2; i <= 4; i++) still[i] = $i; for (i = 5; i <= NF; i++) tb[i] = $i; nf = NF }
    END {
      for (i = 5; i <= nf; i++) { d = tb[i] - sb[i]; blocks += (d < 0 ? -d : d) }
      blocks /= (nf - 4)
      for (i = 2; i <= 4; i++) { d = still[i] - show[i]; if (d < 0) d = -d; if (d > level) level = d }
      for (f in c) { if (b[f] / c[f] > fb) fb = b[f] / c[f]; if (l[f] / c[f] > fl) fl = l[f] / c[f] }
      printf "%-8s %-8s %-22s %-22s %-18s %-18s %.2f\n", s " s", w,
        sprintf("%.0f, %.0f, %.0f", still[2], still[3], still[4]), sprintf("%.0f, %.0f, %.0f", show[2], show[3], show[4]),
        sprintf("%.2f (%.2f)", blocks, fb), sprintf("%.2f (%.2f)", level, fl), (fb > 0 ? blocks / fb : (blocks > 0 ? 1e9 : 0)) / 2 + (fl > 0 ? level / fl : (level > 0 ? 1e9 : 0)) / 2
    }' "$work/floor-up.txt" "$work/floor-down.txt" "$work/show.txt" "$work/still.txt"
done
