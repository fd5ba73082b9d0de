#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A window program started with DISPLAY set and no session bus starts nothing that
# outlives it: once its window is closed from its menu (Options, Exit), no process of
# its session or process group is left, nor any other that carries its environment
# (dbus-launch and the bus daemon it would start, say), nor a dbus-launch or
# dbus-daemon for its display. Where the user's bus socket is there
# ($XDG_RUNTIME_DIR/bus), the program talks to that bus and still starts none.
#   leaves_no_process.sh VANDRELLE VANDRELLE_VIEW SOURCE
# Exits 77 (skipped) with the reason where Xvfb or the tools are missing.
set -uo pipefail
vandrelle=$(realpath "$1") view=$(realpath "$2") source=$(realpath "$3")

source "$(dirname "$0")/../support/private_session.sh"
source "$(dirname "$0")/../support/menu.sh"
need Xvfb xdotool xwininfo setsid dbus-daemon dbus-send
start_xvfb 1024x768x24
export DISPLAY=$xvfb_display
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The processes that carry `mark` in their environment, or that are a dbus-launch or a
# dbus-daemon for the private display; one per line, with their command line.
left_behind() {
    local mark=$1 p name
    for p in /proc/[0-9]*; do
        name=$( { cat "$p/comm"; } 2>/dev/null) || continue
        if grep -sqzxF "VANDRELLE_RUN_MARK=$mark" "$p/environ" ||
            { [[ $name == dbus-launch || $name == dbus-daemon ]] &&
                grep -sqzxF "DISPLAY=$xvfb_display" "$p/environ"; }; then
            echo "${p#/proc/} $( { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null)"
        fi
    done
}

# The members of session or process group `id`.
in_session() {
    local p stat pgrp session
    for p in /proc/[0-9]*; do
        stat=$( { cat "$p/stat"; } 2>/dev/null) || continue
        # After the command's name in parentheses: state, parent, group, session.
        read -r _ _ pgrp session _ <<<"${stat##*) }"
        [[ $pgrp == "$1" || $session == "$1" ]] && echo "${p#/proc/}"
    done
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# Options > Exit from the keyboard, until the program PID has ended.
close_from_menu() {
    local id
    id=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vandrelle$' | head -n 1)
    [[ -n $id ]] || return 1
    from_menu "$id" x ended "$1"
}

# check NAME RUNTIME_DIR PROGRAM [ARGS...]: starts PROGRAM in a session of its own with
# no session bus named, closes it, and looks for what is left.
check() {
    local name=$1 runtime=$2 mark="$$-$RANDOM-$1" pid status leftovers members
    shift 2
    (cd "$(dirname "$source")" &&
        exec env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            DISPLAY="$xvfb_display" HOME="$run" XDG_RUNTIME_DIR="$runtime" \
            DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/no-system-bus" \
            VANDRELLE_RUN_MARK="$mark" setsid "$@") >"$run/$name.out" 2>&1 &
    pid=$!
    track "$pid"
    if ! close_from_menu "$pid"; then
        fail "$name: its window could not be closed from the menu: $(tail -n 3 "$run/$name.out")"
        kill "$pid" 2>/dev/null
    fi
    wait "$pid"
    status=$?
    [[ $status -eq 0 ]] || fail "$name: ended with status $status"
    # What the program left may still be on its way out: a bounded wait for it.
    for _ in $(seq 30); do
        leftovers=$(left_behind "$mark") members=$(in_session "$pid")
        [[ -z $leftovers && -z $members ]] && break
        sleep 0.1
    done
    if [[ -n $leftovers || -n $members ]]; then
        fail "$name: left running after its window closed:"$'\n'"$leftovers"$'\n'"$members"
        for p in $(cut -d' ' -f1 <<<"$leftovers") $members; do kill "$p" 2>/dev/null; done
    fi
}

# No session bus at all, and no user bus socket either.
mkdir -m 700 "$run/runtime"
check vandrelle "$run/runtime" "$vandrelle"
check vandrelle-view "$run/runtime" "$view" "$source"

# The user's bus socket, as systemd gives it: the program connects to it.
mkdir -m 700 "$run/user"
env -u DISPLAY dbus-daemon --session --nofork --address="unix:path=$run/user/bus" \
    >"$run/bus.log" 2>&1 &
track $!
for _ in $(seq 100); do [[ -S $run/user/bus ]] && break; sleep 0.05; done
[[ -S $run/user/bus ]] || skip "dbus-daemon did not start: $(tail -n 1 "$run/bus.log")"
bus() {
    dbus-send --bus="unix:path=$run/user/bus" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus "org.freedesktop.DBus.$1" "${@:2}" 2>/dev/null
}
watch_bus() {
    # The process behind each connection to the bus, while the program runs.
    local names name
    for _ in $(seq 100); do
        names=$(bus ListNames | grep -o '":1\.[0-9]*"' | tr -d '"')
        for name in $names; do
            bus GetConnectionUnixProcessID "string:$name" | awk '/uint32/ { print $2 }'
        done >"$run/bus.pids"
        grep -qxF "$1" "$run/bus.pids" && return 0
        sleep 0.1
    done
    return 1
}
(cd "$(dirname "$source")" &&
    exec env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        DISPLAY="$xvfb_display" HOME="$run" XDG_RUNTIME_DIR="$run/user" \
        VANDRELLE_RUN_MARK="user-bus" "$view" "$source") >"$run/user-bus.out" 2>&1 &
pid=$!
track "$pid"
watch_bus "$pid" || fail "vandrelle-view did not use the user's bus at $run/user/bus"
close_from_menu "$pid" || fail "vandrelle-view on the user's bus could not be closed"
wait "$pid"
leftovers=$(left_behind user-bus)
[[ -z $leftovers ]] || fail "vandrelle-view on the user's bus left: $leftovers"

if ((failed)); then
    exit 1
fi
echo "passed: the window programs leave no process behind"
