#!/usr/bin/env bash
# Memory check of one real run: the program under valgrind's memcheck on a virtual X server,
# through the dialog (windowed 640x480, music on, Return), the loading, a few seconds of show,
# then Escape. Fails when memcheck finds an invalid read or write, a use of uninitialised memory
# or a definite leak that tests/sanitizer/valgrind.supp does not name (only what Mesa, X, D-Bus
# and SDL keep for themselves is named there).
#   scripts/memcheck.sh [seconds of show]      default 4; the log is kept in $BUILD_DIR/memcheck.log
# Builds the ordinary program in $BUILD_DIR (default build/). It takes a few minutes: OpenGL is
# drawn by llvmpipe, which is slow under valgrind. Not part of CI for that reason.
set -euo pipefail
cd "$(dirname "$0")/.."

show_seconds=${1:-4}
build=${BUILD_DIR:-build}
log=$build/memcheck.log
program=$build/glimmerwick

if [ "${MEMCHECK_INSIDE_X:-}" != 1 ]; then
  scripts/install-deps.sh check
  for tool in valgrind xdotool import; do
    if ! command -v "$tool" >/dev/null; then
      echo "memcheck.sh: $tool is missing (apt-get install valgrind xdotool imagemagick)" >&2
      exit 2
    fi
  done
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target glimmerwick
  # -noreset: when the dialog closes the server's only connection, a resetting server would turn
  # the show's window away for a moment.
  MEMCHECK_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$show_seconds"
fi

# From here on: inside the virtual X server.
# A device that really plays, so that the music is decoded on SDL's audio thread meanwhile.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --error-exitcode=99 --track-origins=yes \
  --keep-debuginfo=yes --child-silent-after-fork=yes --num-callers=40 \
  --suppressions=tests/sanitizer/valgrind.supp \
  --log-file="$log" "$program" &
pid=$!

fail() {
  echo "memcheck.sh: $*" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

# The first visible window of the program other than $1; windows are found by the process id,
# which under valgrind is the program's own.
wait_for_window() {
  local other=${1:-} id
  for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended early; see $log"
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      if [ "$id" != "$other" ]; then
        echo "$id"
        return
      fi
    done
    sleep 0.5
  done
  fail "no window came up"
}

picture() {
  import -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# The loading screen changes only when a loading step is done, the show on every frame: the
# show is running once the picture has changed at each of three looks in a row.
wait_for_show() {
  local last changes=0 now
  last=$(picture "$1")
  for _ in $(seq 600); do
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the program ended before the show; see $log"
    now=$(picture "$1")
    if [ "$now" != "$last" ]; then changes=$((changes + 1)); else changes=0; fi
    last=$now
    [ "$changes" -ge 3 ] && return
  done
  fail "the show never started"
}

echo "memcheck.sh: starting the program under valgrind"
dialog=$(wait_for_window)
xdotool key --window "$dialog" f Return
show=$(wait_for_window "$dialog")
echo "memcheck.sh: loading"
wait_for_show "$show"
echo "memcheck.sh: the show runs; Escape in $show_seconds s"
sleep "$show_seconds"
xdotool key --window "$show" Escape
status=0
wait "$pid" || status=$?

echo "memcheck.sh: valgrind's summary (whole log: $log)"
sed -n '/HEAP SUMMARY/,$p' "$log" | sed 's/^==[0-9]*== //'
if [ "$status" -ne 0 ]; then
  echo "memcheck.sh: FAILED (exit status $status)" >&2
  exit 1
fi
echo "memcheck.sh: no finding"
