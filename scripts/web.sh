#!/usr/bin/env bash
# Builds the show as a web page into dist/web/: index.html, glimmerwick.js, glimmerwick.wasm and
# glimmerwick.data (the packed data/ folder), with Debian's emscripten.
# Usage: scripts/web.sh [--serve]
#   --serve: then serves dist/web/ on localhost with a plain static server and prints the address.
# PNG, zlib, Ogg and Vorbis are built for the browser from Debian's own source packages, once, into
# ${GLIMMERWICK_CACHE:-~/.cache/glimmerwick}/web-deps/<their versions and the compiler's>.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

serve=0
case "${1:-}" in
  "") ;;
  --serve) serve=1 ;;
  *) echo "web.sh: unknown option '$1' (only --serve)" >&2; exit 2 ;;
esac

# --- Packages -----------------------------------------------------------------------------------
scripts/install-deps.sh web

# The machine's node may be newer than Debian's: emscripten's optimiser then finds Debian's acorn
# only through NODE_PATH, and generated code must not meet the newer built-in fetch.
export NODE_PATH=/usr/share/nodejs
node_runner="$(command -v node);--no-experimental-fetch"

# --- Source packages of the four libraries ------------------------------------------------------
# shellcheck source=scripts/lib/debian-source.sh
. scripts/lib/debian-source.sh
debian_source_enable
cache=${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}
libs=(zlib libpng1.6 libogg libvorbis)
declare -A source_dir
key="emcc-$(emcc -dumpversion)"
for lib in "${libs[@]}"; do
  source_dir[$lib]=$(debian_source_fetch "$lib")
  key+="_$(basename "${source_dir[$lib]}")"
done
prefix=$cache/web-deps/$key

build_lib() { # <source package> <cmake options...>
  local lib=$1
  shift
  local work=$prefix.work/$lib
  local src
  src=$(find "${source_dir[$lib]}" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  rm -rf "$work"
  mkdir -p "$work"
  echo "Building $(basename "$src") for the browser"
  nice -n 10 emcmake cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$node_runner" "$@" >"$work/configure.log" 2>&1 ||
    { tail -n 30 "$work/configure.log" >&2; exit 1; }
  nice -n 10 cmake --build "$work/build" -j2 >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" >/dev/null
}

if [ ! -f "$prefix/.complete" ]; then
  rm -rf "$prefix" "$prefix.work"
  mkdir -p "$prefix"
  # Debian's zlib drops the Windows resources its CMake file names: its own configure script then.
  zlib_src=$(find "${source_dir[zlib]}" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  echo "Building $(basename "$zlib_src") for the browser"
  mkdir -p "$prefix.work"
  cp -r "$zlib_src" "$prefix.work/zlib"
  (cd "$prefix.work/zlib" && emconfigure ./configure --static --prefix="$prefix" &&
    nice -n 10 emmake make -j2 libz.a && emmake make install) >"$prefix.work/zlib.log" 2>&1 ||
    { tail -n 30 "$prefix.work/zlib.log" >&2; exit 1; }
  build_lib libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_TOOLS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  build_lib libogg -DINSTALL_DOCS=OFF
  build_lib libvorbis -DOGG_LIBRARY="$prefix/lib/libogg.a" -DOGG_INCLUDE_DIR="$prefix/include"
  rm -rf "$prefix.work"
  touch "$prefix/.complete"
fi

# --- The page -----------------------------------------------------------------------------------
build=$root/build-web
nice -n 10 emcmake cmake -S web -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DGLIMMERWICK_WEB_DEPS="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR="$node_runner" >/dev/null
nice -n 10 cmake --build "$build" -j2
dist=$root/dist/web
rm -rf "$dist"
mkdir -p "$dist"
cp "$build"/glimmerwick.js "$build"/glimmerwick.wasm "$build"/glimmerwick.data web/index.html "$dist"/
echo "Built the page in dist/web/ ($(du -sh "$dist" | cut -f1))"

if [ "$serve" -eq 1 ]; then
  port=${GLIMMERWICK_WEB_PORT:-8080}
  echo "Serving the show at http://localhost:$port/ (Ctrl+C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dist"
fi
