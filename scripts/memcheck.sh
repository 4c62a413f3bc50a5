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
  for tool in valgrind xdotool; do
    if ! command -v "$tool" >/dev/null; then
      echo "memcheck.sh: $tool is missing (apt-get install valgrind xdotool)" >&2
      exit 2
    fi
  done
  cmake -S . -B "$build" -DGLIMMERWICK_BUILD_TESTS=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target glimmerwick drive_show
  # -noreset: when the dialog closes the server's only connection, a resetting server would turn
  # the show's window away for a moment.
  MEMCHECK_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$show_seconds"
fi

# From here on: inside the virtual X server.
# A device that really plays, so that the music is decoded on SDL's audio thread meanwhile.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# tests/memcheck/drive_show.cpp takes it through the dialog, the loading and the show, with the
# test suite's own process and window helpers; valgrind keeps the program's process id.
status=0
"$build/tests/drive_show" "$show_seconds" \
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --error-exitcode=99 --track-origins=yes \
  --keep-debuginfo=yes --child-silent-after-fork=yes --num-callers=40 \
  --suppressions=tests/sanitizer/valgrind.supp \
  --log-file="$log" "$program" || status=$?

echo "memcheck.sh: valgrind's summary (whole log: $log)"
sed -n '/HEAP SUMMARY/,$p' "$log" | sed 's/^==[0-9]*== //'
if [ "$status" -ne 0 ]; then
  echo "memcheck.sh: FAILED (exit status $status)" >&2
  exit 1
fi
echo "memcheck.sh: no finding"
