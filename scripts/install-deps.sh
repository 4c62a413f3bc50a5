#!/usr/bin/env bash
# Installs what building, running and testing the show need, skipping what is already there.
# Usage: scripts/install-deps.sh [run|test|sanitize|check|tools|fresh-machine]
#   run: build and show; test: the test suite; sanitize: the suite built with the sanitizers;
#   check: the suite plus the slower checks (fuzzing, valgrind's memory check); tools: the data
#   generator; fresh-machine: what scripts/fresh-machine.sh needs to make a new Debian root.
set -euo pipefail

purpose=${1:-test}

build=(g++ make cmake pkg-config libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev
       libpng-dev libvorbis-dev libgl1-mesa-dri)
suite=(libgtest-dev xvfb xauth xdotool ffmpeg apitrace vorbis-tools libx11-dev)
case "$purpose" in
  run) packages=("${build[@]}" xvfb xauth ffmpeg) ;;
  test) packages=("${build[@]}" "${suite[@]}") ;;
  # The leaks that the dynamic linker keeps for itself are suppressed by its function names
  # (tests/sanitizer/lsan.supp), and only the C library's detached debug symbols give the
  # sanitizer those names; without them every test that opens a window reports a leak.
  sanitize) packages=("${build[@]}" "${suite[@]}" libc6-dbg) ;;
  check) packages=("${build[@]}" "${suite[@]}" clang libclang-rt-14-dev valgrind imagemagick) ;;
  tools) packages=("${build[@]}" libfreetype-dev fonts-dejavu-core fonts-dejavu-extra) ;;
  fresh-machine) packages=(debootstrap git) ;;
  *) echo "install-deps.sh: unknown purpose '$purpose'" \
          "(run, test, sanitize, check, tools or fresh-machine)" >&2; exit 2 ;;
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
