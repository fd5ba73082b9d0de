#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a program of the build under its own Xvfb, waits for its window and saves a
# screenshot of that window.
#   scripts/screenshot.sh BUILD_DIR OUT.png [PROGRAM [ARGS...]]
# PROGRAM defaults to vandrelle-view ../demo/sample-record.bin; it runs in demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd); out=$(realpath -m "$2"); shift 2
if [[ $# -eq 0 ]]; then
    set -- "$build/app/vandrelle-view" "$root/demo/sample-record.bin"
fi

display=""
for n in $(seq 70 99); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "screenshot: no free X display" >&2; exit 1; }

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
prog=""
cleanup() { [[ -n "$prog" ]] && kill "$prog" 2>/dev/null; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done

cd "$root/demo"
DISPLAY="$display" "$@" &
prog=$!
window=$(DISPLAY="$display" timeout 20 xdotool search --sync --onlyvisible --name '^Vandrelle$' | head -n 1)
sleep 1
DISPLAY="$display" import -window "$window" -frame "$out" 2>/dev/null ||
    DISPLAY="$display" import -window root "$out"
kill -0 "$prog" 2>/dev/null || { echo "screenshot: the program ended early" >&2; exit 1; }
echo "screenshot: $out"
