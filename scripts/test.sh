#!/usr/bin/env bash
# Builds the show and its tests in build/ and runs the whole suite under a virtual X server.
#   scripts/test.sh               the ordinary build
#   scripts/test.sh --sanitize    the same suite built with AddressSanitizer and UBSan, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  options+=(-DGLIMMERWICK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi

scripts/install-deps.sh test
cmake -S . -B "$build" -DGLIMMERWICK_BUILD_TESTS=ON "${options[@]}"
cmake --build "$build" -j"$(nproc)"
# Each test process opens its own windows on the one server; -noreset keeps the server up
# between clients, so no test races a restarting display.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
