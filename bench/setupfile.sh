#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A large setup file against the plain one: vandrelle-view started on the sample record
# in a folder whose sysconf.dat is the demo's ("QL", "SCROLL"), the anchor, and in one
# whose sysconf.dat holds a million "QL" lines (3 MB) before the same two, in turn, RUNS
# times each, on an Xvfb of their own. Prints the medians of the time from exec to the
# first painted window (watched from outside by bench_firstframe) and their ratio.
#   bench/setupfile.sh [BUILD_DIR [RUNS]]
# BUILD_DIR defaults to build-test, RUNS to 21.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
runs=${2:-21}
watch="$build/bench/bench_firstframe"
view="$build/app/vandrelle-view"
for tool in "$watch" "$view"; do
    [[ -x "$tool" ]] || { echo "setupfile: $tool is not built" >&2; exit 1; }
done

# A black root (-br), so that a window not painted yet shows one colour only.
skip() { echo "$(basename "$0"): $*" >&2; exit 1; }
source "$root/tests/support/private_session.sh"
start_xvfb 1024x768x24 -br
export DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$run" HOME="$run"

mkdir "$run/plain" "$run/large"
cp "$root/demo/sysconf.dat" "$root/demo/sample-record.bin" "$run/plain/"
cp "$root/demo/sample-record.bin" "$run/large/"
# Lines ended by a carriage return alone, as the file allows: three bytes each.
{ awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "QL\r" }'; cat "$root/demo/sysconf.dat"; } \
    >"$run/large/sysconf.dat"

start() { (cd "$run/$1" && "$watch" "$view" sample-record.bin); }
# One start of each to warm the page cache, then the measured runs, interleaved so
# that whatever else the machine does weighs on both alike.
start plain >/dev/null
start large >/dev/null
for _ in $(seq "$runs"); do
    start plain >>"$run/plain.times"
    start large >>"$run/large.times"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tp=$(cut -d' ' -f1 "$run/plain.times" | median)
tl=$(cut -d' ' -f1 "$run/large.times" | median)
echo "runs: $runs each; setup file of $(stat -c %s "$run/large/sysconf.dat") bytes"
awk -v tp="$tp" -v tl="$tl" 'BEGIN {
    printf "start-up to first frame: plain setup file %.1f ms, large %.1f ms, ratio %.2f\n", tp / 1000, tl / 1000, tl / tp
}'
