#!/bin/sh
# library_listing makes its 2,000 pictures in the temporary folder and must leave nothing there.
set -u
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "check_library_listing: $1" >&2; exit 1; }

TMPDIR=$work "$tool" --benchmark_min_time=0.001 > "$work.out" 2>&1 || fail "the benchmark failed: $(cat "$work.out")"
grep -q 'listed=2k' "$work.out" || fail "the benchmark listed no pictures"
[ -z "$(ls -A "$work")" ] || fail "left behind: $(ls -A "$work")"
exit 0
