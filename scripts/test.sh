#!/usr/bin/env bash
# Builds the show and its tests in build/ and runs the whole suite under a virtual X server.
#   scripts/test.sh               the ordinary build
#   scripts/test.sh --sanitize    the same suite built with AddressSanitizer and UBSan, in build-asan/
# Further arguments go to ctest, e.g. scripts/test.sh --sanitize -R Texture.
# With CI set in the environment (as CI runs it), warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
options=()
sanitize=false
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  sanitize=true
  options+=(-DGLIMMERWICK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  shift
fi
ctest_arguments=("$@")

# CI (which sets CI=true) builds with warnings as errors, so a new warning cannot land unseen.
if [ -n "${CI:-}" ]; then
  options+=(-DGLIMMERWICK_WERROR=ON)
else
  options+=(-DGLIMMERWICK_WERROR=OFF)
fi

if $sanitize; then scripts/install-deps.sh sanitize; else scripts/install-deps.sh test; fi
cmake -S . -B "$build" -DGLIMMERWICK_BUILD_TESTS=ON "${options[@]}"
cmake --build "$build" -j"$(nproc)"

launcher=()
if $sanitize; then
  # Any finding fails the run. A bad access or undefined behaviour stops the process with its
  # stack, and a leak at exit sets its exit status; every report is also written to a file of its
  # own under $build/sanitizer-reports, so that a finding in a child process whose status a test
  # does not look at still fails the run (see the end of this script). Leaks that belong to system
  # libraries are named in tests/sanitizer/lsan.supp; the OpenGL driver is kept loaded to the end
  # (tests/sanitizer/keep_gl_driver.c) so that its memory is still reachable when leaks are
  # counted. The preload comes before the sanitizer runtime, hence verify_asan_link_order=0.
  sanitizer=$PWD/tests/sanitizer
  reports=$PWD/$build/sanitizer-reports
  rm -rf "$reports"
  mkdir -p "$reports"
  cc -shared -fPIC -O2 -o "$build/keep_gl_driver.so" "$sanitizer/keep_gl_driver.c" -ldl
  drivers=$(ls /usr/lib/*/dri/swrast_dri.so /usr/lib*/dri/swrast_dri.so 2>/dev/null | paste -sd: || true)
  export GLIMMERWICK_KEEP_LOADED=$drivers
  report_to=log_path=$reports/report
  export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:check_initialization_order=1:$report_to
  # use_tls=0: the GCC 12 runtime guesses where a library's dynamic thread-local block lies from
  # the bytes before it, and now and then guesses a wild range that its tracer then crashes on
  # ("Tracer caught signal 11" in ScanRangeForPointers, after the test itself passed). Not
  # scanning thread-local storage can only report more, never hide a leak: our code keeps
  # nothing there, and what the dynamic linker keeps there is named in lsan.supp.
  export LSAN_OPTIONS=suppressions=$sanitizer/lsan.supp:print_suppressions=0:use_tls=0:$report_to
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:$report_to
  launcher=(env "LD_PRELOAD=$PWD/$build/keep_gl_driver.so")
  # The dynamic linker's own leaks are suppressed by function name, and only its detached debug
  # symbols (libc6-dbg, installed above) give those names: without them they would be reported.
  linker=$(readlink -f /lib64/ld-linux-x86-64.so.2)
  build_id=$(readelf -n "$linker" | awk '/Build ID/ { print $3 }')
  if [ ! -f "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" ]; then
    echo "test.sh: no debug symbols for $linker (build ID $build_id); install libc6-dbg" \
         "of the same version as libc6" >&2
    exit 1
  fi
fi

# Each test process opens its own windows on the one server; -noreset keeps the server up
# between clients, so no test races a restarting display.
run_suite() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    "${launcher[@]}" ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
    "${ctest_arguments[@]}" "$@"
}

if ! $sanitize; then
  run_suite
  exit
fi

status=0
run_suite || status=$?
# ctest writes the list of failed tests only when some failed.
failed=0
if [ -f "$build/Testing/Temporary/LastTestsFailed.log" ]; then
  failed=$(wc -l < "$build/Testing/Temporary/LastTestsFailed.log")
fi
if [ "$status" -ne 0 ] &&
   scripts/sanitizer-reports.sh --only-tracer-crashes "$reports" "$failed"; then
  # LeakSanitizer's own tracer can still crash after a test has passed (see use_tls above): that
  # is no finding about our code, so only the tests that failed that way run once more, and their
  # second run must be clean. Any other report, in either run, fails the suite below.
  echo "test.sh: LeakSanitizer's tracer crashed, with no other report; running the failed tests again"
  mkdir -p "$reports/tracer-crashes"
  mv "$reports"/report.* "$reports/tracer-crashes/"
  status=0
  run_suite --rerun-failed || status=$?
fi
scripts/sanitizer-reports.sh "$reports" || status=1
exit "$status"
