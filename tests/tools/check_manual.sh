#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check_manual.sh TOOL MANPAGE: the manual page names every long option that
# TOOL --help lists (in roff, a hyphen is written \-).
set -e
tool=$1 manual=$2
options=$("$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
status=0
for option in $options; do
    roff=$(printf '%s' "$option" | sed 's/-/\\-/g')
    if ! grep -qF -- "$roff" "$manual"; then
        echo "$manual does not describe $option" >&2
        status=1
    fi
done
exit $status
