#!/usr/bin/env bash
# Installs what building, running and testing the show need, skipping what is already there.
# Usage: scripts/install-deps.sh [run|test|sanitize|check|tools|fresh-machine|windows|web]
#   run: build and show; test: the test suite; sanitize: the suite built with the sanitizers;
#   check: the suite plus the slower checks (fuzzing, valgrind's memory check); tools: the data
#   generator; fresh-machine: what scripts/fresh-machine.sh needs to make a new Debian root;
#   windows: the cross compiler and Wine of scripts/package-windows.sh; web: the emscripten of
#   scripts/web.sh. The last two also bring dpkg-dev, which unpacks Debian's source packages.
set -euo pipefail

purpose=${1:-test}
recommends=--no-install-recommends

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
  windows)
    packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
              mingw-w64-x86-64-dev wine wine64 dpkg-dev xz-utils cmake make pkg-config zip unzip)
    # With their recommendations, as tested: Wine's bring its fonts (fonts-wine) and the X and
    # OpenGL libraries it loads at run time (libxrender1, libxrandr2, libgl1, ...).
    recommends=--install-recommends ;;
  web) packages=(emscripten dpkg-dev cmake make python3 nodejs node-acorn) ;;
  *) echo "install-deps.sh: unknown purpose '$purpose'" \
          "(run, test, sanitize, check, tools, fresh-machine, windows or web)" >&2; exit 2 ;;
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
# Through env, since sudo resets the environment: no package may stop to ask a question. The lock
# timeout lets a second script wait for one that is installing instead of failing at once.
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$recommends" "${missing[@]}"
