# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the bench scripts: `start_xvfb [XVFB-ARGS...]` starts an Xvfb of its own on
# the first free display from :70, waits for it, and exports DISPLAY, QT_QPA_PLATFORM
# and a private XDG_RUNTIME_DIR; `stop_xvfb` ends it and removes that folder. Sets
# xvfb_pid and bench_tmp (a temporary folder for the caller too).
start_xvfb() {
    local display="" n
    for n in $(seq 70 99); do
        if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=":$n"; break; fi
    done
    [[ -n "$display" ]] || { echo "$0: no free X display" >&2; exit 1; }
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp "$@" >/dev/null 2>&1 &
    xvfb_pid=$!
    bench_tmp=$(mktemp -d)
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
    mkdir -m 700 "$bench_tmp/runtime"
    export DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$bench_tmp/runtime"
}

stop_xvfb() {
    kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$bench_tmp"
}
