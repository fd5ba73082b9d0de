#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# How soon the credits answer their trigger: runs bench_trigger (the About box, triggered
# twice) and its sound anchor (bench_trigger --bare) in turn, RUNS times each, on an Xvfb
# of their own, and prints the medians of the time from the press to the credits' first
# frame against one period of the credits' timer, and from the press to the music's first
# sound against the music started with nothing else going on (see bench/trigger.cpp).
#   bench/trigger.sh [BUILD_DIR [RUNS]]
# BUILD_DIR defaults to build-test, RUNS to 21.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
runs=${2:-21}
bench="$build/bench/bench_trigger"
[[ -x "$bench" ]] || { echo "trigger: $bench is not built" >&2; exit 1; }

skip() { echo "$(basename "$0"): $*" >&2; exit 1; }
source "$root/tests/support/private_session.sh"
start_xvfb 1024x768x24
export DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$run"
out="$run"

# One run of each to warm the page cache, then the measured runs, interleaved so that
# whatever else the machine does weighs on both alike.
"$bench" >/dev/null
"$bench" --bare >/dev/null
for _ in $(seq "$runs"); do
    "$bench" >>"$out/trigger"
    "$bench" --bare >>"$out/bare"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { cut -d' ' -f"$2" "$out/$1" | median; }
frame1=$(column trigger 1) sound1=$(column trigger 2) frame2=$(column trigger 3)
sound2=$(column trigger 4) tick=$(column bare 1) bare=$(column bare 2)
echo "runs: $runs each"
awk -v f1="$frame1" -v s1="$sound1" -v f2="$frame2" -v s2="$sound2" -v t="$tick" -v b="$bare" 'BEGIN {
    printf "press to first frame:  first trigger %.1f ms, second %.1f ms; one timer period %.1f ms; ratios %.2f, %.2f\n", f1 / 1000, f2 / 1000, t / 1000, f1 / t, f2 / t
    printf "press to first sound:  first trigger %.1f ms, second %.1f ms; the music started alone %.1f ms; ratios %.2f, %.2f\n", s1 / 1000, s2 / 1000, b / 1000, s1 / b, s2 / b
}'
