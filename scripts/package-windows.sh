#!/usr/bin/env bash
# Builds the Windows release on Debian: dist/glimmerwick-windows-x64.zip.
#   scripts/package-windows.sh
# Installs Debian's mingw-w64 cross compiler (x86_64, POSIX threads) and Wine (install-deps.sh), builds
# SDL 1.2, zlib, libpng, libogg and libvorbis from Debian's own source packages with the cross
# compiler, cross-builds the show and packs the zip. The libraries are kept in
#   ${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}/windows-deps/<key>
# where the key names their versions and the toolchain, so later runs reuse them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

say() { echo "package-windows: $*" >&2; }

# ---------------------------------------------------------------------------------------------
# Packages of the build machine, and Debian's source packages

scripts/install-deps.sh windows
# shellcheck source=scripts/lib/debian-source.sh
. scripts/lib/debian-source.sh
debian_source_enable

# ---------------------------------------------------------------------------------------------
# The libraries for Windows, from Debian's source packages

mingw=x86_64-w64-mingw32
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
cache=${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}
# SDL 1.2 is Debian's libsdl1.2 source, built with its own Windows video and audio drivers: the
# archive lists sdl12-compat's source too, but serves none of its files (404), so SDL 1.2 over
# SDL2 cannot be built from Debian's sources here.
sources=(libsdl1.2 zlib libpng1.6 libogg libvorbis)

declare -A source_dir
key_text="recipe 1"$'\n'
for s in "${sources[@]}"; do
  source_dir[$s]=$(debian_source_fetch "$s")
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
