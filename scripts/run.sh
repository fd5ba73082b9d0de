#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Vandrelle and shows its window filled with the sample
# record (vandrelle-view sample-record.bin), in build/demo/, which holds a sample
# sysconf.dat too. Almost no disk holds a maker's record, so the real program on this
# machine's own disk shows empty boxes: --disk starts that one (vandrelle) instead.
# Any other arguments are passed to cmake's configure step.
#   scripts/run.sh [--disk] [CMAKE_ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
program=(app/vandrelle-view sample-record.bin)
if [[ "${1:-}" == "--disk" ]]; then
    program=(app/vandrelle)
    shift
fi

# The window needs a desktop: say so before anything is installed or built.
if [[ -z "${QT_QPA_PLATFORM:-}" && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run.sh: no display: DISPLAY and WAYLAND_DISPLAY are not set." >&2
    echo "Run it in a terminal of your desktop session (X11 or Wayland), or over 'ssh -X'." >&2
    echo "Without a desktop, scripts/screenshot.sh BUILD_DIR OUT.png shows the window under" >&2
    echo "Xvfb, and vandrelle-dump prints the record." >&2
    exit 1
fi

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DVANDRELLE_TESTS=OFF -DVANDRELLE_BENCH=OFF "$@"
cmake --build "$build" -j"$(nproc)" --target vandrelle vandrelle-view vandrelle-dump vandrelle_demo
cd "$build/demo"
exec "$build/${program[0]}" "${program[@]:1}"
