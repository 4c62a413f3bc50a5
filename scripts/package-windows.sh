#!/usr/bin/env bash
# Builds the Windows release on Debian: dist/glimmerwick-windows-x64.zip.
#   scripts/package-windows.sh
# Installs Debian's mingw-w64 cross compiler (x86_64, POSIX threads) and Wine with apt-get, builds
# SDL 1.2, zlib, libpng, libogg and libvorbis from Debian's own source packages with the cross
# compiler, cross-builds the show and packs the zip. The libraries are kept in
#   ${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}/windows-deps/<key>
# where the key names their versions and the toolchain, so later runs reuse them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

say() { echo "package-windows: $*" >&2; }

# ---------------------------------------------------------------------------------------------
# Packages of the build machine

packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          mingw-w64-x86-64-dev wine wine64 dpkg-dev xz-utils cmake make pkg-config zip unzip)
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  as_root=(false)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
need_root() {
  if [ "${as_root[*]}" = false ]; then
    say "need root or sudo to $*"
    exit 1
  fi
}
if [ ${#missing[@]} -gt 0 ]; then
  need_root "install: ${missing[*]}"
  say "installing: ${missing[*]}"
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  # With their recommendations, as tested: Wine's bring its fonts (fonts-wine) and the X and
  # OpenGL libraries it loads at run time (libxrender1, libxrandr2, libgl1, ...).
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi

# Source entries for Debian's own archives, as the machine has them in Debian's standard files,
# in a file of our own: every enabled binary entry gets its source twin. Not needed when source
# packages can already be found.
source_list=/etc/apt/sources.list.d/glimmerwick-source.sources
if [ ! -e "$source_list" ] && ! apt-get source --print-uris -qq zlib >/dev/null 2>&1; then
  need_root "enable Debian source packages in $source_list"
  say "enabling Debian source packages in $source_list"
  stanzas=$(mktemp)
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >>"$stanzas"
    echo >>"$stanzas"
  fi
  if [ -e /etc/apt/sources.list ]; then
    # One-line entries "deb [options] URI suite components..." become stanzas.
    sed -nE 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+([^[:space:]]+)[[:space:]]+(.*)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' \
      /etc/apt/sources.list >>"$stanzas"
  fi
  if [ ! -s "$stanzas" ]; then
    say "no Debian package source found to take the source entries from"
    exit 1
  fi
  "${as_root[@]}" install -m 0644 "$stanzas" "$source_list"
  rm -f "$stanzas"
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
fi

# ---------------------------------------------------------------------------------------------
# The libraries for Windows, from Debian's source packages

mingw=x86_64-w64-mingw32
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
cache=${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}
# SDL 1.2 is Debian's libsdl1.2 source, built with its own Windows video and audio drivers: the
# archive lists sdl12-compat's source too, but serves none of its files (404), so SDL 1.2 over
# SDL2 cannot be built from Debian's sources here.
sources=(libsdl1.2 zlib libpng1.6 libogg libvorbis)

# The newest version apt lists whose files can be fetched (an archive may list a security
# update whose files it does not serve), fetched once into the cache. Prints the folder.
fetch_source() {
  local package=$1 v dir
  for v in $(apt-cache showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p' |
             sort -u | sort -r -V); do
    dir=$cache/windows-src/${package}_${v#*:}
    if [ ! -f "$dir/.complete" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      if ! (cd "$dir" && apt-get source -qq --download-only "$package=$v" >"$dir/fetch.log" 2>&1); then
        rm -rf "$dir"
        continue
      fi
      touch "$dir/.complete"
    fi
    echo "$dir"
    return 0
  done
  say "could not fetch Debian's source package $package"
  return 1
}

declare -A source_dir
key_text="recipe 1"$'\n'
for s in "${sources[@]}"; do
  source_dir[$s]=$(fetch_source "$s")
  key_text+="$(basename "${source_dir[$s]}")"$'\n'
done
key_text+="$($mingw-gcc-posix --version | head -1)"$'\n'
key_text+="$($mingw-g++-posix --version | head -1)"$'\n'
key_text+="mingw-w64 $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"$'\n'
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
prefix=$cache/windows-deps/$key

step() { # log name, command...: runs it niced into the log, shows the log's end if it fails
  local log=$work/$1.log
  shift
  nice -n 10 "$@" >>"$log" 2>&1 || { tail -40 "$log" >&2; return 1; }
}

cmake_cross() { # source folder, build folder name, options...
  local src=$1 build=$work/$2
  shift 2
  step "$(basename "$build")" cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DGLIMMERWICK_WINDOWS_PREFIX="$work_prefix" -DCMAKE_INSTALL_PREFIX="$work_prefix" \
    -DCMAKE_BUILD_TYPE=Release "$@"
  step "$(basename "$build")" cmake --build "$build" -j2
  step "$(basename "$build")" cmake --install "$build"
}

licence() { # name, files (those that exist go in, in order)
  local name=$1 out
  shift
  out=$work_prefix/licenses/$name.txt
  mkdir -p "$work_prefix/licenses"
  : >"$out"
  for f in "$@"; do
    [ -f "$f" ] || continue
    printf '==> %s <==\n\n' "${f#"$work"/src-}" >>"$out"
    cat "$f" >>"$out"
    printf '\n' >>"$out"
  done
}

build_dependencies() {
  local started=$SECONDS
  mkdir -p "$cache/windows-deps"
  work=$(mktemp -d "$cache/windows-deps/.build-$key.XXXXXX")
  work_prefix=$work/prefix
  mkdir -p "$work_prefix"
  say "building the Windows libraries into $prefix (a few minutes, once)"
  for s in "${sources[@]}"; do
    dpkg-source --no-check -x "${source_dir[$s]}"/*.dsc "$work/src-$s" >/dev/null
  done
  local src=$work/src

  # zlib: the static library alone (Debian's source lacks the DLL's resource file), installed
  # by hand under the usual name.
  step zlib cmake -S "$src-zlib" -B "$work/zlib" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DGLIMMERWICK_WINDOWS_PREFIX="$work_prefix" -DCMAKE_BUILD_TYPE=Release
  step zlib cmake --build "$work/zlib" --target zlibstatic -j2
  mkdir -p "$work_prefix/lib" "$work_prefix/include"
  cp "$work/zlib/libzlibstatic.a" "$work_prefix/lib/libz.a"
  cp "$src-zlib/zlib.h" "$work/zlib/zconf.h" "$work_prefix/include/"
  local zlib=(-DZLIB_LIBRARY="$work_prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$work_prefix/include")
  licence zlib "$src-zlib/LICENSE" "$src-zlib/README" "$src-zlib/debian/copyright"

  cmake_cross "$src-libpng1.6" libpng "${zlib[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_EXECUTABLES=OFF
  licence libpng "$src-libpng1.6/LICENSE" "$src-libpng1.6/debian/copyright"

  cmake_cross "$src-libogg" libogg -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF
  licence libogg "$src-libogg/COPYING" "$src-libogg/debian/copyright"

  cmake_cross "$src-libvorbis" libvorbis -DBUILD_SHARED_LIBS=OFF \
    -DOGG_LIBRARY="$work_prefix/lib/libogg.a" -DOGG_INCLUDE_DIR="$work_prefix/include"
  licence libvorbis "$src-libvorbis/COPYING" "$src-libvorbis/debian/copyright"

  # SDL.dll: LGPL, so it stays a DLL beside the program, which a user may replace.
  (cd "$src-libsdl1.2" &&
     step sdl ./configure --host=$mingw CC=$mingw-gcc-posix --prefix="$work_prefix" \
       --disable-static --enable-shared &&
     step sdl make -j2 &&
     step sdl make install)
  licence SDL "$src-libsdl1.2/COPYING" "$src-libsdl1.2/debian/copyright"
  printf '%s\n\n' "SDL.dll is built unchanged from Debian's source package $(basename "${source_dir[libsdl1.2]}")," \
    "which Debian's archive keeps available; the LGPL's terms for it are above." >>"$work_prefix/licenses/SDL.txt"

  # The C and C++ runtimes and winpthread are linked into the program: their notices go along.
  licence mingw-w64-runtime /usr/share/doc/mingw-w64-x86-64-dev/copyright
  licence gcc-runtime /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
  printf '%s' "$key_text" >"$work_prefix/VERSIONS"

  # The build's folder becomes the cache's: pkg-config files and the like follow it.
  grep -rlIF "$work_prefix" "$work_prefix" | xargs -r sed -i "s|$work_prefix|$prefix|g"
  # Into place in one step, so an interrupted build never looks complete.
  if [ ! -d "$prefix" ]; then
    mv "$work_prefix" "$prefix"
  fi
  rm -rf "$work"
  say "Windows libraries built in $((SECONDS - started)) s"
}

if [ -f "$prefix/VERSIONS" ]; then
  say "reusing the Windows libraries in $prefix"
else
  build_dependencies
fi

# ---------------------------------------------------------------------------------------------
# The show, cross-built

build=$repo/build-windows
log=$build/package.log
mkdir -p "$build"
: >"$log"
say "cross-building the show in $build"
cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DGLIMMERWICK_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DGLIMMERWICK_BUILD_TESTS=OFF -DPKG_CONFIG_ARGN=--static -DSDL_BUILDING_LIBRARY=ON \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  >"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
nice -n 10 cmake --build "$build" --target glimmerwick decode_music -j2 >>"$log" 2>&1 ||
  { tail -40 "$log" >&2; exit 1; }

# ---------------------------------------------------------------------------------------------
# The zip: one folder with the program, SDL's DLL, the data, a README and the licences

name=glimmerwick-windows-x64
stage=$build/zip
rm -rf "$stage"
mkdir -p "$stage/$name/licenses"
$mingw-strip -o "$stage/$name/glimmerwick.exe" "$build/glimmerwick.exe"
$mingw-strip -o "$stage/$name/SDL.dll" "$prefix/bin/SDL.dll"
cp -r "$repo/data" "$stage/$name/data"
cp "$prefix"/licenses/*.txt "$stage/$name/licenses/"
# Notepad of older Windows shows a file with bare line feeds as one line.
sed 's/$/\r/' "$repo/packaging/windows/README.txt" >"$stage/$name/README.txt"

mkdir -p "$repo/dist"
zip_path=$repo/dist/$name.zip
rm -f "$zip_path.part"
(cd "$stage" && zip -q -r -X -9 "$zip_path.part" "$name")
mv "$zip_path.part" "$zip_path"
echo "$zip_path ($(stat -c %s "$zip_path") bytes, $(du -h "$zip_path" | cut -f1))"
