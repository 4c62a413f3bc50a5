#!/usr/bin/env bash
# Builds the show in build/ and starts it from the repository root, where its data/ lives.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake -S . -B build -DGLIMMERWICK_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target glimmerwick
exec build/glimmerwick
