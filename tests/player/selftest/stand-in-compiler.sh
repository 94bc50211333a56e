#!/bin/sh
# Stands in for tessel in the runner's own test: checks that it was called
# as "[options] -o OUT SCRIPT" from the case's folder with the script
# written out, then writes a ready movie to OUT.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ "$(pwd)" = "$here" ] || { echo "stand-in: run from $(pwd), not beside the case" >&2; exit 1; }
[ "$1" = "-v" ] || { echo "stand-in: the case's arguments come first" >&2; exit 1; }
[ "$2" = "-o" ] || { echo "stand-in: expected -o OUT" >&2; exit 1; }
out=$3
script=$4
grep -q '^\.flash bbox=100x100$' "$script" || { echo "stand-in: script not written as given" >&2; exit 1; }
cp "$here/../fixtures/trace.swf" "$out"
