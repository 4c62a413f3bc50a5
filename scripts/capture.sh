#!/usr/bin/env bash
# Renders the show into a video file: builds glimmerwick-capture in build/ and runs it, under a
# virtual X server when there is no display. Every argument goes to the tool (see --help):
#   scripts/capture.sh                                   out/glimmerwick.mkv, 640x480, 60 fps
#   scripts/capture.sh -o show.webm --size 1024x768      VP9 and Opus, in the current folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

args=("$@")
output=
help=no
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o | --output) output=${args[i + 1]:-} ;;
    --output=*) output=${args[i]#--output=} ;;
    -h | --help) help=yes ;;
  esac
done
if [ -z "$output" ]; then
  output=$root/out/glimmerwick.mkv
  mkdir -p "$root/out"
  args+=(-o "$output")
fi

"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build" -DGLIMMERWICK_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target glimmerwick-capture

# Run from the caller's folder, so that a relative output name means what it says there; the tool
# finds the show's data/ in the source tree it was built from.
tool=$root/build/tools/capture/glimmerwick-capture
if [ -n "${DISPLAY:-}" ]; then
  "$tool" "${args[@]}"
else
  xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "${args[@]}"
fi
[ "$help" = yes ] || echo "The video is in $(realpath "$output")"
