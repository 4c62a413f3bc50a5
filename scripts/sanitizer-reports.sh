#!/usr/bin/env bash
# Reads the reports that the sanitizers wrote during a sanitized test run (scripts/test.sh
# --sanitize points their log_path into one folder, one file per process).
#   scripts/sanitizer-reports.sh DIR
#       prints every report and fails if there is any: a finding fails the run even when it came
#       from a child process whose exit status no test looked at.
#   scripts/sanitizer-reports.sh --only-tracer-crashes DIR FAILED_TESTS
#       succeeds only if LeakSanitizer's tracer crashed, every report is about that crash and
#       nothing else, and no more tests failed than processes that crashed that way.
set -euo pipefail

# What a report of a real finding always holds: ASan's and LSan's "ERROR: ..." heading, UBSan's
# "runtime error:", and the "SUMMARY:" line both end with.
findings='ERROR: |runtime error:|SUMMARY: '

if [ "${1:-}" = "--only-tracer-crashes" ]; then
  dir=$2
  failed_tests=$3
  shopt -s nullglob
  files=("$dir"/report.*)
  [ ${#files[@]} -gt 0 ] || exit 1
  ! grep -Eqs -- "$findings" "${files[@]}" || exit 1
  grep -qs 'Tracer caught signal' "${files[@]}" || exit 1
  # The tracer is a clone of the process and writes its own file; the process it stopped writes
  # the fatal error. Nothing else may be in any file.
  crashed=$({ grep -ls 'LeakSanitizer has encountered a fatal error' "${files[@]}" || true; } | wc -l)
  for f in "${files[@]}"; do
    if grep -Ev '^$|Tracer caught signal|LeakSanitizer has encountered a fatal error|HINT: ' "$f" \
        | grep -q .; then
      exit 1
    fi
  done
  [ "$failed_tests" -le "$crashed" ]
  exit
fi

dir=$1
shopt -s nullglob
files=("$dir"/report.*)
[ ${#files[@]} -eq 0 ] && exit 0
echo "Sanitizer reports (${#files[@]}), each of which fails the run:" >&2
for f in "${files[@]}"; do
  echo "----- $f" >&2
  cat "$f" >&2
done
exit 1
