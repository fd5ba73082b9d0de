#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The processor time of the credits: starts vandrelle-view on the demo record on an Xvfb
# of its own, opens the About box, holds F8 and Ctrl and clicks its second icon, and
# prints the program's share of one core over SECONDS while the credits run, against the
# same time with the About box open and still before the trigger, the anchor. Music plays
# only where a sound output opens; the threads before and after are printed too.
#   bench/credits.sh [BUILD_DIR [SECONDS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
seconds=${2:-10}
program="$build/app/vandrelle-view"

skip() { echo "$(basename "$0"): $*" >&2; exit 1; }
source "$root/tests/support/private_session.sh"
source "$root/tests/support/about_box.sh"
start_xvfb 1024x768x24
export DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$run"

cd "$root/demo"
"$program" sample-record.bin &
prog=$!
track "$prog"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vandrelle$' | head -n 1)
open_about "$window" || skip "the About box did not open"
settle

# The processor time of all the program's threads, in nanoseconds.
cputime() { cat /proc/"$prog"/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
threads() { ls /proc/"$prog"/task | wc -l; }
share() { # share SECONDS: the program's share of one core over that time
    local c0 t0 c1 t1
    c0=$(cputime); t0=$(date +%s%N); sleep "$1"; c1=$(cputime); t1=$(date +%s%N)
    awk -v c="$((c1 - c0))" -v t="$((t1 - t0))" 'BEGIN { printf "%.2f", 100 * c / t }'
}

still=$(share "$seconds")
before=$(threads)
trigger_credits
# Until the credits show and the music's sound bank has loaded: the module mapped, and
# the thread that loads the bank, which carries the program's own name, gone.
loaded() {
    grep -q libfluidsynth "/proc/$prog/maps" &&
        [[ $(cat /proc/"$prog"/task/*/comm | grep -cxF "$(cat "/proc/$prog/comm")") == 1 ]]
}
await 100 credits_shown || skip "the credits did not start"
await 100 loaded || skip "the music's sound bank did not load"
running=$(share "$seconds")
during=$(threads)
echo "About box open, still: $still% of one core; credits running: $running% ($seconds s each)"
awk -v s="$still" -v r="$running" 'BEGIN { if (s > 0) printf "ratio %.1f\n", r / s }'
echo "threads: $before before the trigger, $during while the credits run"
