# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What the script tests that start programs on a display of their own share. Sets an
# EXIT trap. Gives:
#   skip REASON      print it and exit 77 (skipped), unless the caller defined its own
#   need TOOL...     skip unless each tool is on PATH
#   $run             a private folder (0700) for sockets, logs and files, removed at
#                    exit unless KEEP_RUN is set
#   track PID        stop that process at exit, the last one tracked first
#   start_xvfb SIZE [ARGS...]
#                    an Xvfb of that screen size (WIDTHxHEIGHTxDEPTH), and any further
#                    Xvfb arguments, on a display it finds free, in $xvfb_display
#                    (":N"); skips when it cannot start
#   settle [-t SECONDS] [PID...]
#                    until those processes, or all tracked ones, have done what they
#                    were given (settle.sh): after input, in place of a pause
#   await TENTHS COMMAND...
#                    waits up to TENTHS tenths of a second for COMMAND to succeed
# Scripts outside the tests (bench/, scripts/screenshot.sh) use it too, with a `skip`
# that fails.
declare -F skip >/dev/null || skip() { echo "SKIPPED: $*"; exit 77; }
need() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/deps.sh --test)"
    done
}

source "$(dirname "${BASH_SOURCE[0]}")/settle.sh"

await() {
    local tenths=$1 _
    shift
    for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
    return 1
}

run=$(mktemp -d)
chmod 700 "$run"
tracked=()
track() { tracked+=("$1"); }
stop_tracked() {
    local i
    for ((i = ${#tracked[@]} - 1; i >= 0; i--)); do
        # A process ended by the signal waits with a failing status, which must not end
        # the trap early under `set -e`, leaving the rest running.
        kill "${tracked[i]}" 2>/dev/null && wait "${tracked[i]}" 2>/dev/null || true
    done
    [[ -n "${KEEP_RUN:-}" ]] && { echo "kept $run"; return; }
    rm -rf "$run"
}
trap stop_tracked EXIT

start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp "${@:2}" 3>"$run/xvfb.display" \
        >"$run/xvfb.log" 2>&1 &
    track $!
    for _ in $(seq 100); do [[ -s "$run/xvfb.display" ]] && break; sleep 0.05; done
    [[ -s "$run/xvfb.display" ]] || skip "Xvfb did not start: $(tail -n 1 "$run/xvfb.log")"
    xvfb_display=":$(cat "$run/xvfb.display")"
}
