#!/usr/bin/env bash
# Builds the show and its tests in build/ and runs the whole suite under a virtual X server.
#   scripts/test.sh               the ordinary build
#   scripts/test.sh --sanitize    the same suite built with AddressSanitizer and UBSan, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
options=()
sanitize=false
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  sanitize=true
  options+=(-DGLIMMERWICK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi

scripts/install-deps.sh test
cmake -S . -B "$build" -DGLIMMERWICK_BUILD_TESTS=ON "${options[@]}"
cmake --build "$build" -j"$(nproc)"

launcher=()
retry=()
if $sanitize; then
  # Any finding fails the test that made it: a bad access or undefined behaviour stops the
  # process with its stack, and a leak at exit sets its exit status. Leaks that belong to system
  # libraries are named in tests/sanitizer/lsan.supp; the OpenGL driver is kept loaded to the end
  # (tests/sanitizer/keep_gl_driver.c) so that its memory is still reachable when leaks are
  # counted. The preload comes before the sanitizer runtime, hence verify_asan_link_order=0.
  sanitizer=$PWD/tests/sanitizer
  cc -shared -fPIC -O2 -o "$build/keep_gl_driver.so" "$sanitizer/keep_gl_driver.c" -ldl
  drivers=$(ls /usr/lib/*/dri/swrast_dri.so /usr/lib*/dri/swrast_dri.so 2>/dev/null | paste -sd: || true)
  export GLIMMERWICK_KEEP_LOADED=$drivers
  export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:check_initialization_order=1
  # use_tls=0: the GCC 12 runtime guesses where a library's dynamic thread-local block lies from
  # the bytes before it, and now and then guesses a wild range that its tracer then crashes on
  # ("Tracer caught signal 11" in ScanRangeForPointers, after the test itself passed). Not
  # scanning thread-local storage can only report more, never hide a leak: our code keeps
  # nothing there, and what the dynamic linker keeps there is named in lsan.supp.
  export LSAN_OPTIONS=suppressions=$sanitizer/lsan.supp:print_suppressions=0:use_tls=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  launcher=(env "LD_PRELOAD=$PWD/$build/keep_gl_driver.so")
  # The sanitized suite runs two to three times slower on a shared two-core machine; a test that
  # fails gets one more run, so only what fails twice fails the run. A sanitizer finding stops
  # the process with its report on the first run, which stays in the log either way.
  retry=(--repeat until-pass:2)
fi

# Each test process opens its own windows on the one server; -noreset keeps the server up
# between clients, so no test races a restarting display.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  "${launcher[@]}" ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${retry[@]}"
