#!/usr/bin/env bash
# Contact sheet of a capture: one picture at each turn of the script, labelled with its time,
# four across, for the README.
#   tools/capture/contact-sheet.sh out/glimmerwick.mkv docs/contact-sheet.png
# Needs ffmpeg and ImageMagick's montage (and a font for the labels: fonts-dejavu-core).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 VIDEO OUTPUT.png" >&2
  exit 2
fi
video=$1
sheet=$2
[ -f "$video" ] || { echo "$0: no video at $video" >&2; exit 1; }

# Seconds after loading: terrain alone, the three cards, terrain again, the statue before its
# flicker, white and blue flicker, the statue blue, the credits twice, the closing black.
moments=(1 3 6 8 10 13 16 16.7 17.2 18.7 21 26)
tileWidth=320

tiles=$(mktemp -d)
trap 'rm -rf "$tiles"' EXIT
labelled=()
for i in "${!moments[@]}"; do
  tile=$(printf '%s/%02d.png' "$tiles" "$i")
  # -ss after -i: decode up to the exact moment instead of jumping to a nearby key frame.
  ffmpeg -v error -y -i "$video" -ss "${moments[i]}" -frames:v 1 \
    -vf "scale=${tileWidth}:-2:flags=area" "$tile"
  [ -s "$tile" ] || { echo "$0: $video has no picture at ${moments[i]} s" >&2; exit 1; }
  labelled+=(-label "${moments[i]} s" "$tile")
done

mkdir -p "$(dirname "$sheet")"
montage "${labelled[@]}" -tile 4x -geometry +4+4 -background '#1b1b1f' -fill '#d8d8d8' \
  -font DejaVu-Sans -pointsize 14 -define png:compression-level=9 -strip "$sheet"
echo "$sheet: $(identify -format '%wx%h' "$sheet"), $(du -h "$sheet" | cut -f1)"
