#!/usr/bin/env bash
# Installs what building, running and testing the show need, skipping what is already there.
# Usage: scripts/install-deps.sh [run|test|check|tools]
#   run: build and show; test: the test suite; check: the suite plus the slower checks (fuzzing,
#   valgrind's memory check); tools: the data generator.
set -euo pipefail

purpose=${1:-test}

packages=(g++ make cmake pkg-config libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev
          libpng-dev libvorbis-dev libgl1-mesa-dri)
case "$purpose" in
  run) packages+=(xvfb xauth ffmpeg) ;;
  test) packages+=(libgtest-dev xvfb xauth xdotool ffmpeg apitrace vorbis-tools libx11-dev) ;;
  check) packages+=(libgtest-dev xvfb xauth xdotool ffmpeg apitrace vorbis-tools libx11-dev
                    clang libclang-rt-14-dev valgrind imagemagick) ;;
  tools) packages+=(libfreetype-dev fonts-dejavu-core fonts-dejavu-extra) ;;
  *) echo "install-deps.sh: unknown purpose '$purpose' (run, test, check or tools)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps.sh: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
# Through env, since sudo resets the environment: no package may stop to ask a question.
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
