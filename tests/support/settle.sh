#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Waits until programs have done all they were given: a program started, or a display
# server, window manager or compositor with the input sent to it, has ended or gone back
# to its event loop. Each process PID, and each process it started, has ended or is
# asleep in poll, select or epoll (where the kernel says what a process waits on) having
# spent no processor time since the look before, at three looks in a row a tenth of a
# second apart. After SECONDS (default 30) without that, says which are still busy and
# returns 1.
#   settle.sh [-t SECONDS] PID...       or, in a script that sources it:  settle ...
# With no PID, every process in the array `tracked` (private_session.sh sources this).

# Appends PID and every process it started to _settle_pids.
_settle_family() {
    local pid=$1 list child
    local -a children
    _settle_pids+=("$pid")
    for list in /proc/"$pid"/task/*/children; do
        [[ -r $list ]] || continue
        read -r -a children <"$list" || true # one line without its end
        for child in "${children[@]}"; do
            _settle_family "$child"
        done
    done
}

# Whether PID has ended, or sleeps in its event loop having spent no processor time
# since the last look at it.
_settle_idle() {
    local pid=$1 stat wchan="" before
    local -a fields
    read -r stat 2>/dev/null <"/proc/$pid/stat" || return 0
    # After the name in parentheses: the state first, the user and system time spent
    # (in clock ticks) 12th and 13th.
    read -r -a fields <<<"${stat##*) }"
    [[ ${fields[0]} == [ZX] ]] && return 0
    before=${_settle_spent[$pid]:-}
    _settle_spent[$pid]=$((fields[11] + fields[12]))
    [[ ${fields[0]} == S && $before == "${_settle_spent[$pid]}" ]] || return 1
    read -r wchan 2>/dev/null <"/proc/$pid/wchan" || true # no line end
    [[ -z $wchan || $wchan == 0 || $wchan == *poll* || $wchan == *select* ]]
}

settle() {
    local limit=30 deadline quiet=0 pid
    local -a busy
    if [[ ${1:-} == -t ]]; then
        limit=$2
        shift 2
    fi
    # shellcheck disable=SC2154 # private_session.sh's
    (($#)) || set -- ${tracked[@]+"${tracked[@]}"}
    declare -gA _settle_spent=()
    deadline=$((SECONDS + limit))
    while ((SECONDS < deadline)); do
        _settle_pids=()
        for pid; do
            _settle_family "$pid"
        done
        busy=()
        for pid in "${_settle_pids[@]}"; do
            _settle_idle "$pid" || busy+=("$pid")
        done
        if ((${#busy[@]})); then
            quiet=0
        elif ((++quiet == 3)); then
            return 0
        fi
        sleep 0.1
    done
    for pid in "${busy[@]}"; do
        echo "settle: still busy after $limit s: $pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" >&2
    done
    return 1
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    settle "$@"
fi
