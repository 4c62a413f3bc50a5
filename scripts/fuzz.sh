#!/usr/bin/env bash
# Runs one libFuzzer harness for a chosen time: scripts/fuzz.sh <name> [seconds] [extra libFuzzer args]
# <name> is the harness without its _fuzz suffix (e.g. model). The corpus grows in fuzz/corpus/<name>
# (not committed), starting from the seeds our own code writes; crashes land in fuzz/findings/<name>.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: scripts/fuzz.sh <name> [seconds]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))

scripts/install-deps.sh check
build=build-fuzz
# Configured every time, so that a harness added since the last run is found.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLIMMERWICK_BUILD_FUZZERS=ON -DGLIMMERWICK_BUILD_TESTS=OFF >/dev/null
targets=("${name}_fuzz")
[ -f "fuzz/${name}_seeds.cpp" ] && targets+=("${name}_seeds")
cmake --build "$build" -j2 --target "${targets[@]}"

corpus=fuzz/corpus/$name
findings=fuzz/findings/$name
mkdir -p "$corpus" "$findings"
if [ -x "$build/fuzz/${name}_seeds" ]; then
  "$build/fuzz/${name}_seeds" "$corpus"
fi
exec "$build/fuzz/${name}_fuzz" "$corpus" -max_total_time="$seconds" -artifact_prefix="$findings/" \
  -print_final_stats=1 "$@"
