#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# How a window program starts outside a desktop: --help and --version on stdout with
# status 0 and no display; a usage error with status 2; no display at all, or one
# that does not answer, in one line of its own on stderr with status 1 (never Qt's
# text or an abort); a platform the user sets still stands.
#   check_start.sh PROGRAM VERSION [SOURCE]
# SOURCE is the operand vandrelle-view needs; vandrelle takes none.
set -uo pipefail
source "$(dirname "$0")/../support/settle.sh"
program=$1 version=$2
operand=("${@:3}")
name=$(basename "$program")
failed=0
run=$(mktemp -d)
chmod 700 "$run"
trap 'rm -rf "$run"' EXIT

# expect STATUS STDOUT STDERR -- ENV... -- ARGS...: STDOUT and STDERR are the whole
# expected texts (an ERE when they start with ~).
expect() {
    local status=$1 want_out=$2 want_err=$3
    shift 4
    local envs=()
    while [[ $1 != -- ]]; do envs+=("$1"); shift; done
    shift
    env -i PATH="$PATH" HOME="$run" XDG_RUNTIME_DIR="$run" "${envs[@]}" \
        timeout 20 "$program" "$@" >"$run/out" 2>"$run/err"
    local got=$?
    local out err
    out=$(cat "$run/out") err=$(cat "$run/err")
    local what="$name $* (${envs[*]})"
    [[ $got == "$status" ]] || { echo "FAIL: $what: status $got, not $status"; failed=1; }
    match "$out" "$want_out" || { echo "FAIL: $what: stdout was: $out"; failed=1; }
    match "$err" "$want_err" || { echo "FAIL: $what: stderr was: $err"; failed=1; }
}
match() {
    if [[ $2 == '~'* ]]; then
        [[ $1 =~ ${2:1} ]]
    else
        [[ $1 == "$2" ]]
    fi
}

hint="Try '$name --help' for more information."
# None of these needs a display: they are answered with none there.
expect 0 "~^Usage: $name" "" -- -- --help
expect 0 "~^Usage: $name" "" -- -- -h "${operand[@]}"
expect 0 "$name (Vandrelle) $version" "" -- -- --version
expect 0 "$name (Vandrelle) $version" "" -- -- --version --bogus
expect 2 "" "$name: unrecognized option '--bogus'"$'\n'"$hint" -- -- --bogus
expect 2 "" "$name: invalid option -- 'q'"$'\n'"$hint" -- -- -q
expect 2 "" "$name: unrecognized option '--\\u{1b}]0;x'"$'\n'"$hint" -- -- $'--\e]0;x'
if [[ ${#operand[@]} -eq 0 ]]; then
    expect 2 "" "$name: unexpected argument 'extra'"$'\n'"$hint" -- -- extra
else
    expect 2 "" "$name: missing SOURCE"$'\n'"$hint" -- --
    expect 2 "" "$name: unexpected argument 'extra'"$'\n'"$hint" -- -- "${operand[@]}" extra
fi

# No display: one line that names what was tried.
cannot="$name: cannot open a display:"
expect 1 "" "$cannot DISPLAY and WAYLAND_DISPLAY are not set" -- -- "${operand[@]}"
expect 1 "" "$cannot DISPLAY and WAYLAND_DISPLAY are not set" -- DISPLAY= WAYLAND_DISPLAY= -- \
    "${operand[@]}"
expect 1 "" "$cannot cannot connect to the X display ':65000', and WAYLAND_DISPLAY is not set" \
    -- DISPLAY=:65000 -- "${operand[@]}"
expect 1 "" "$cannot DISPLAY is not set, and cannot connect to the Wayland display 'none-here'" \
    -- WAYLAND_DISPLAY=none-here -- "${operand[@]}"
expect 1 "" "$cannot cannot connect to the X display ':65000', and cannot connect to the Wayland display 'none\\u{a}here'" \
    -- DISPLAY=:65000 WAYLAND_DISPLAY=$'none\nhere' -- "${operand[@]}"

# A platform the user sets stands: offscreen needs no display and opens the window,
# then waits in its event loop.
env -i PATH="$PATH" HOME="$run" XDG_RUNTIME_DIR="$run" QT_QPA_PLATFORM=offscreen \
    "$program" "${operand[@]}" >"$run/out" 2>"$run/err" &
pid=$!
settle "$pid" || { echo "FAIL: $name on the offscreen platform never came to rest"; failed=1; }
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
else
    echo "FAIL: $name on the offscreen platform ended: $(cat "$run/err")"
    failed=1
fi
grep -q 'cannot open a display' "$run/err" &&
    { echo "FAIL: $name ignored QT_QPA_PLATFORM=offscreen"; failed=1; }

# A SOURCE it cannot read is named on stderr with its controls and stray bytes shown
# as \xNN (the error box shows it as plain text: the window suite checks that).
if [[ ${#operand[@]} -gt 0 ]]; then
    hostile=$'/nonexistent/\e[31m<h1>BIG</h1>\xff\nend'
    env -i PATH="$PATH" HOME="$run" XDG_RUNTIME_DIR="$run" QT_QPA_PLATFORM=offscreen \
        "$program" "$hostile" >"$run/out" 2>"$run/err" &
    pid=$!
    for _ in $(seq 50); do grep -q "^$name:" "$run/err" && break; sleep 0.1; done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    line=$(grep "^$name:" "$run/err")
    [[ $line == "$name: /nonexistent/\\u{1b}[31m<h1>BIG</h1>\\xff\\u{a}end: "?* ]] ||
        { echo "FAIL: $name: the unreadable SOURCE was reported as: $line"; failed=1; }
    if LC_ALL=C grep -q $'[\x1b\xff]' "$run/err"; then
        echo "FAIL: $name wrote the SOURCE's raw bytes on stderr"
        failed=1
    fi
fi

if ((failed)); then
    exit 1
fi
echo "passed: $name starts as it should without a desktop"
