#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check_generated.sh PYTHON SCRIPT OUT COMMITTED...
# Runs the generator SCRIPT with OUT as its output (a file, or a folder where it
# writes several) and checks that each COMMITTED file is, byte for byte, what it
# wrote: the files in the repository can always be remade from their script.
set -e
python=$1 script=$2 out=$3
shift 3
"$python" "$script" "$out" >/dev/null
for committed in "$@"; do
    if [ -d "$out" ]; then made="$out/$(basename "$committed")"; else made="$out"; fi
    cmp "$made" "$committed"
done
