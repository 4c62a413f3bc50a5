#!/usr/bin/env bash
# Benchmark (not a test): the web page's frame times per scene in headless Chromium beside the
# desktop program's, both at 800 x 600 on this machine. Builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/web.sh >/dev/null
scripts/install-deps.sh run
(cd web/test && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

# The desktop side: the show object on the real clock in a window, its presents timed.
cmake -S . -B build-web-reference -DGLIMMERWICK_BUILD_TESTS=OFF >/dev/null
nice -n 10 cmake --build build-web-reference -j2 --target glimmerwick_core >/dev/null
desktop=build-web-reference/desktop_frames
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -Isrc web/bench/desktop_frames.cpp build-web-reference/libglimmerwick_core.a \
  $(pkg-config --cflags --libs sdl gl glu libpng vorbisfile) -o "$desktop"
SDL_AUDIODRIVER=dummy SDL12COMPAT_OPENGL_SCALING=0 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$desktop" >build-web-reference/desktop-frames.json

node_pid=
cleanup() {
  if [ -n "$node_pid" ] && kill -0 "$node_pid" 2>/dev/null; then
    kill -TERM "$node_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM
node web/test/bench.mjs --root "$root" --desktop build-web-reference/desktop-frames.json &
node_pid=$!
wait "$node_pid"
