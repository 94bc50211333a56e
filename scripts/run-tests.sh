#!/usr/bin/env bash
# Runs the test suite of a build folder with ctest and fails when a test did
# not run: a skipped test (a player test without chromium or the npm
# packages, say) must not pass for a green run. The only skips accepted are
# those listed in scripts/check-skips.py, which depend on the machine, not on
# a missing tool; they are named in the output.
#
#   scripts/run-tests.sh BUILD_DIR JOBS [more ctest arguments]
set -uo pipefail
cd "$(dirname "$0")/.."
dir=$1
jobs=$2
shift 2
results=$(cd "$dir" && pwd)/Testing/results.xml
rm -f "$results"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error --output-junit "$results" "$@"
status=$?
if ! python3 scripts/check-skips.py "$results"; then
  [[ $status -ne 0 ]] || status=1
fi
exit $status
