#!/usr/bin/env bash
# Tests the Windows release as a Windows user gets it: builds dist/glimmerwick-windows-x64.zip
# (scripts/package-windows.sh), unpacks it into a temporary folder and runs the program under Wine
# on a virtual X server of its own (Mesa's llvmpipe through Wine's OpenGL):
#   - the program and its DLLs import only Windows' own DLLs and the ones in the zip;
#   - the Linux end-to-end checks (tests/e2e), run against the Windows program started from a
#     folder without data/, so it must find its data beside itself: the dialog, Escape there, the
#     show's pictures at the same moments, the soundtrack recorded by SDL's disk audio driver, the
#     end after 29 s and Escape mid-show, each with status 0;
#   - the same Escape in the dialog when started from its own folder;
#   - a start-up failure: status 1 with its line on standard error, and, when standard error
#     goes nowhere (started from Explorer), a message box that a key closes.
# The Wine prefix is kept in ${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}/wine-prefix/.
# Figures and screenshots stay in build-windows/test/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
mingw=x86_64-w64-mingw32

say() { echo "test-windows: $*" >&2; }
failures=0
fail() {
  say "FAILED: $*"
  failures=$((failures + 1))
}

scripts/install-deps.sh test
scripts/package-windows.sh
zip=$repo/dist/glimmerwick-windows-x64.zip

# The end-to-end test program of the Linux build.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DGLIMMERWICK_BUILD_TESTS=ON >/dev/null
fi
cmake --build build --target e2e_test -j2 >/dev/null
e2e=$repo/build/tests/e2e/e2e_test

results=$repo/build-windows/test
rm -rf "$results"
mkdir -p "$results"
work=$(mktemp -d /tmp/glimmerwick-windows-test.XXXXXX)
cache=${GLIMMERWICK_CACHE:-$HOME/.cache/glimmerwick}
export WINEPREFIX=$cache/wine-prefix/$(wine --version | tr -c 'A-Za-z0-9.\n-' _)
export WINEARCH=win64
# Wine's own notes and its sound drivers' complaints about a machine with no sound card stay out
# of the program's standard error, which the checks read.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,mscoree,mshtml=d"

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------------------------------------
say "unpacking $zip"
unzip -q "$zip" -d "$work"
release=$work/glimmerwick-windows-x64
exe=$release/glimmerwick.exe
unzip -Z1 "$zip" >"$results/zip-contents.txt"

# Imports: every DLL named by the program or a bundled DLL is Windows' own or is in the zip.
system_dlls="kernel32.dll user32.dll gdi32.dll advapi32.dll winmm.dll msvcrt.dll opengl32.dll
             glu32.dll shell32.dll ole32.dll imm32.dll version.dll"
for binary in "$release"/*.exe "$release"/*.dll; do
  for dll in $($mingw-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    lower=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
    if [ -n "$(find "$release" -maxdepth 1 -iname "$dll")" ]; then
      echo "$(basename "$binary"): $dll (bundled)"
    elif [[ " $(echo $system_dlls) " == *" $lower "* ]]; then
      echo "$(basename "$binary"): $dll (Windows)"
    else
      fail "$(basename "$binary") imports $dll, which is neither Windows' own nor in the zip"
    fi
  done
done >"$results/imports.txt"
cat "$results/imports.txt"

# ---------------------------------------------------------------------------------------------
# A virtual X server of our own, and Wine's prefix once

Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$work/display" \
  >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { say "the virtual X server did not start"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

if [ ! -f "$WINEPREFIX/.glimmerwick-ready" ]; then
  say "making the Wine prefix $WINEPREFIX (once)"
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  timeout 300 wineboot -i >"$results/wineboot.log" 2>&1 || { say "wineboot failed"; exit 1; }
  timeout 120 wineserver -w || true
  touch "$WINEPREFIX/.glimmerwick-ready"
fi

# ---------------------------------------------------------------------------------------------
# The end-to-end checks, through a launcher the test starts as it would start the Linux program.
# It runs in the test's own folder, whose data/ the test watches: the program is put there and
# started from a folder without data/, as from a shortcut elsewhere.

# SDL 1.2's disk audio driver waits a fixed 150 ms between buffers by default, far longer than a
# buffer of 4096 frames plays (93 ms); told a buffer's time, it records at the show's pace, as
# SDL2's driver does by itself under Linux.
cat >"$work/from-elsewhere.sh" <<EOF
#!/bin/sh
cp "$exe" "$release/SDL.dll" .
export SDL_DISKAUDIODELAY=92
[ -n "\${SDL_DISKAUDIOFILE:-}" ] && export SDL_DISKAUDIOFILE="Z:\$(printf %s "\$SDL_DISKAUDIOFILE" | tr / '\\\\')"
mkdir -p elsewhere
data_folder=\$PWD
cd elsewhere
exec wine "\$data_folder/glimmerwick.exe"
EOF
# The same from the program's own folder of the zip, with the data in the current folder.
cat >"$work/from-here.sh" <<EOF
#!/bin/sh
export SDL_DISKAUDIODELAY=92
[ -n "\${SDL_DISKAUDIOFILE:-}" ] && export SDL_DISKAUDIOFILE="Z:\$(printf %s "\$SDL_DISKAUDIOFILE" | tr / '\\\\')"
exec wine "$exe"
EOF
# The soundtrack as this build's libvorbis decodes it, on standard output as oggdec gives it.
cp "$repo/build-windows/decode_music.exe" "$work/"
cat >"$work/decode.sh" <<EOF
#!/bin/sh
out=\$(mktemp "$work/decoded.XXXXXX")
wine "$work/decode_music.exe" "\$1" "\$out" && cat "\$out"
status=\$?
rm -f "\$out"
exit \$status
EOF
chmod +x "$work/from-elsewhere.sh" "$work/from-here.sh" "$work/decode.sh"

# That decoder against the build machine's oggdec: the same number of samples, none apart by more
# than one step (floating-point rounding of another compiler's build), so a broken Windows
# libvorbis cannot pass as the reference the recording is compared with.
say "the Windows build's decoding of the soundtrack against oggdec"
"$work/decode.sh" "$repo/data/music.ogg" >"$work/windows.raw" || fail "decode_music.exe failed"
oggdec --quiet --raw --output "$work/linux.raw" "$repo/data/music.ogg"
if [ "$(stat -c %s "$work/windows.raw")" != "$(stat -c %s "$work/linux.raw")" ] ||
   [ ! -s "$work/linux.raw" ]; then
  fail "the Windows decoding has $(stat -c %s "$work/windows.raw") bytes, oggdec's $(stat -c %s "$work/linux.raw")"
else
  paste <(od -An -v -td2 -w2 "$work/windows.raw") <(od -An -v -td2 -w2 "$work/linux.raw") |
    awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > 0) n++; if (d > m) m = d }
         END { printf "%d of %d samples differ, by at most %d\n", n, NR, m; exit m > 1 }' \
    >"$results/decoders.txt" || fail "the Windows decoding departs from oggdec's: $(cat "$results/decoders.txt")"
  cat "$results/decoders.txt" >&2
fi

run_e2e() { # launcher, gtest filter, log name
  say "end-to-end under Wine: $2 ($1)"
  local status=0
  GLIMMERWICK_E2E_PROGRAM=$work/$1 GLIMMERWICK_E2E_WINDOWS=1 \
    GLIMMERWICK_E2E_DECODER=$work/decode.sh GLIMMERWICK_E2E_SHOTS=$results/shots \
    timeout 600 "$e2e" --gtest_filter="$2" >"$results/$3.log" 2>&1 || status=$?
  grep -E '^\[ *(OK|FAILED|PASSED) *\]|shot between|ended .* after|Escape at|pixels match' \
    "$results/$3.log" >&2 || true
  [ "$status" -eq 0 ] || fail "end-to-end $2 from $1 (status $status, log $results/$3.log)"
  wineserver -k >/dev/null 2>&1 || true
}
# All but the 800 x 600 case, which keeps full screen on: the virtual X server offers Wine no
# other display mode, so Wine stretches the window over the whole screen and the case's window
# size cannot hold here (on Windows the display switches to the mode).
run_e2e from-elsewhere.sh 'ShowTest.*:-ShowTest.DialogTabThenEnterShowsAt800x600' \
  e2e-from-elsewhere
run_e2e from-here.sh 'ShowTest.DialogEscape*' e2e-from-here

# ---------------------------------------------------------------------------------------------
# A start-up failure: SDL's dummy video driver gives no visible window.

failure_line="Glimmerwick: no display to show the show on (SDL chose its dummy driver)"

say "start-up failure, standard error to a file"
status=0
(cd "$release" && SDL_VIDEODRIVER=dummy timeout 60 wine "$exe" >"$results/failure.out" \
  2>"$results/failure.err") || status=$?
[ "$status" -eq 1 ] || fail "start-up failure ended with status $status, not 1"
[ "$(tr -d '\r' <"$results/failure.err")" = "$failure_line" ] ||
  fail "start-up failure wrote '$(cat "$results/failure.err")' to standard error"
wineserver -k >/dev/null 2>&1 || true

# Started through Wine's start, as Explorer starts it: with no standard handles at all.
say "start-up failure started as from Explorer: the message box"
status_file=$work/box-status
(cd "$release" &&
   { status=0
     SDL_VIDEODRIVER=dummy timeout 60 wine start /wait /unix "$exe" >/dev/null 2>&1 || status=$?
     echo "$status" >"$status_file"; }) &
starter=$!
box=
for _ in $(seq 300); do
  box=$(xdotool search --name '^Glimmerwick$' 2>/dev/null | head -1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -z "$box" ]; then
  fail "no message box 'Glimmerwick' appeared"
else
  sleep 1
  if command -v import >/dev/null; then
    mkdir -p "$results/shots"
    import -window "$box" "$results/shots/failure-box.png" 2>/dev/null || true
  fi
  xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
fi
wait "$starter" || true
status=$(cat "$status_file" 2>/dev/null || echo none)
[ "$status" = 1 ] || fail "with the message box, the program ended with status $status, not 1"
wineserver -k >/dev/null 2>&1 || true

if [ "$failures" -gt 0 ]; then
  say "$failures check(s) failed; logs and screenshots in $results"
  exit 1
fi
say "all checks passed; logs and screenshots in $results"
