#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up against a bare Qt window: starts vandrelle-view on the demo record and the
# anchor bench_bare_window in turn, RUNS times each, on an Xvfb of their own, and prints
# the medians and their ratios of the time from exec to the first painted window and of
# the peak resident memory (and, for the record, of the processor time used by the first
# frame). Both are watched from outside by bench_firstframe.
#   bench/startup.sh [BUILD_DIR [RUNS [PROGRAM [ARGS...]]]]
# BUILD_DIR defaults to build-test, RUNS to 41; PROGRAM (run in demo/) to
# BUILD_DIR/app/vandrelle-view sample-record.bin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
runs=${2:-41}
shift $(($# < 2 ? $# : 2))
if [[ $# -eq 0 ]]; then
    set -- "$build/app/vandrelle-view" sample-record.bin
fi
watch="$build/bench/bench_firstframe"
anchor="$build/bench/bench_bare_window"
for tool in "$watch" "$anchor" "$1"; do
    [[ -x "$tool" ]] || { echo "startup: $tool is not built" >&2; exit 1; }
done

# A black root (-br), so that a window not painted yet shows one colour only.
skip() { echo "$(basename "$0"): $*" >&2; exit 1; }
source "$root/tests/support/private_session.sh"
start_xvfb 1024x768x24 -br
export DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$run"
out="$run"

cd "$root/demo"
# One start of each to warm the page cache, then the measured runs, interleaved so
# that whatever else the machine does weighs on both alike.
"$watch" "$anchor" >/dev/null
"$watch" "$@" >/dev/null
for _ in $(seq "$runs"); do
    "$watch" "$anchor" >>"$out/anchor"
    "$watch" "$@" >>"$out/program"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ta=$(cut -d' ' -f1 "$out/anchor" | median); tp=$(cut -d' ' -f1 "$out/program" | median)
ma=$(cut -d' ' -f2 "$out/anchor" | median); mp=$(cut -d' ' -f2 "$out/program" | median)
ca=$(cut -d' ' -f3 "$out/anchor" | median); cp=$(cut -d' ' -f3 "$out/program" | median)
echo "runs: $runs each; program: $*"
awk -v ta="$ta" -v tp="$tp" -v ma="$ma" -v mp="$mp" -v ca="$ca" -v cp="$cp" 'BEGIN {
    printf "start-up to first frame: bare window %.1f ms, program %.1f ms, ratio %.2f\n", ta / 1000, tp / 1000, tp / ta
    printf "processor time by then:  bare window %.1f ms, program %.1f ms, ratio %.2f\n", ca / 1000, cp / 1000, cp / ca
    printf "peak resident memory:    bare window %.1f MiB, program %.1f MiB, ratio %.2f\n", ma / 1024, mp / 1024, mp / ma
}'
