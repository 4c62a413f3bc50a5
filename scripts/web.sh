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

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  as_root=(no_root)
fi
no_root() {
  echo "web.sh: need root or sudo for: $*" >&2
  return 1
}

# --- Packages -----------------------------------------------------------------------------------
packages=(emscripten dpkg-dev cmake make python3 nodejs node-acorn)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The machine's node may be newer than Debian's: emscripten's optimiser then finds Debian's acorn
# only through NODE_PATH, and generated code must not meet the newer built-in fetch.
export NODE_PATH=/usr/share/nodejs
node_runner="$(command -v node);--no-experimental-fetch"

# --- Source packages of the four libraries ------------------------------------------------------
# apt-get source needs deb-src entries; they live in a file of our own, next to the system's.
src_list=/etc/apt/sources.list.d/glimmerwick-web-src.sources
if ! apt-cache showsrc zlib 2>/dev/null | grep -q '^Version:'; then
  if [ ! -f "$src_list" ]; then
    tmp_list=$(mktemp)
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp_list"
    else
      {
        echo "Types: deb-src"
        echo "URIs: http://deb.debian.org/debian"
        echo "Suites: bookworm bookworm-updates"
        echo "Components: main"
        echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
      } >"$tmp_list"
    fi
    "${as_root[@]}" install -m 644 "$tmp_list" "$src_list"
    rm -f "$tmp_list"
  fi
  "${as_root[@]}" apt-get update -qq
fi

# Each library's source, fetched once into the cache: the newest version apt lists that can be
# fetched (a mirror may lack the security archive's sources; the release's version is then used).
cache=${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}
fetch_source() { # <source package>; prints the folder holding its unpacked source
  local lib=$1 version dir
  for version in $(apt-cache showsrc --only-source "$lib" | sed -n 's/^Version: //p' |
                   sort -u | sort -r -V); do
    dir=$cache/web-src/${lib}_${version#*:}
    if [ ! -f "$dir/.complete" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      if ! (cd "$dir" && apt-get source -qq "$lib=$version" >"$dir/fetch.log" 2>&1); then
        rm -rf "$dir"
        continue
      fi
      touch "$dir/.complete"
    fi
    echo "$dir"
    return 0
  done
  echo "web.sh: could not fetch the source package '$lib'" >&2
  return 1
}
libs=(zlib libpng1.6 libogg libvorbis)
declare -A source_dir
key="emcc-$(emcc -dumpversion)"
for lib in "${libs[@]}"; do
  source_dir[$lib]=$(fetch_source "$lib")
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
