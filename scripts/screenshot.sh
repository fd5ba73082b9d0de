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

skip() { echo "screenshot: $*" >&2; exit 1; }
source "$root/tests/support/private_session.sh"
start_xvfb 1024x768x24
export DISPLAY="$xvfb_display" XDG_RUNTIME_DIR="$run"

cd "$root/demo"
"$@" &
prog=$!
track "$prog"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vandrelle$' | head -n 1)
settle || true
import -window "$window" -frame "$out" 2>/dev/null || import -window root "$out"
kill -0 "$prog" 2>/dev/null || { echo "screenshot: the program ended early" >&2; exit 1; }
echo "screenshot: $out"
