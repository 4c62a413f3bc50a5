#!/usr/bin/env bash
# Builds the show in build/ and starts it from the repository root, where its data/ lives. On a
# machine without a display it records the show to a video file instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here to show the show on: recording it to a video file instead."
  exec scripts/capture.sh "$@"
fi

scripts/install-deps.sh run
cmake -S . -B build -DGLIMMERWICK_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target glimmerwick
exec build/glimmerwick
