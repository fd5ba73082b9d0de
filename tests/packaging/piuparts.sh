#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# piuparts.sh DEB BASE.tar.gz LOG: piuparts installs DEB with its dependencies into a
# copy of BASE (debian_root.sh makes it), removes and purges it again, and fails on any
# error and on anything left behind, in /tmp too, or any broken symbolic link. The
# upgrade test is skipped by piuparts itself: no Vandrelle is in Debian to upgrade
# from. Recommends are not installed, as in Debian's own piuparts runs: udisks2 and
# qt6-wayland are services and plugins the package uses when present, and nothing of
# the package's installation depends on them.
set -euo pipefail
deb=$(realpath "$1") base=$(realpath "$2") log=$(realpath -m "$3")
suite=bookworm
# The base's apt sources stay as debian_root.sh wrote them (--keep-sources-list); -d
# and -m say the same for piuparts' own use.
mirror=$(tar -xOzf "$base" ./etc/apt/sources.list |
    awk -v suite="$suite" '$1 == "deb" && $3 == suite { mirror = $2 } END { print mirror }')
rm -f "$log"
if piuparts --distribution="$suite" --mirror="$mirror" \
    --basetgz="$base" --keep-sources-list --pedantic-purge-test --fail-on-broken-symlinks \
    --log-file="$log" "$deb" >/dev/null 2>&1; then
    grep -E 'INFO: (PASS|Installation|Can.t test upgrade)' "$log" | sed 's/^ *[0-9.ms]* INFO: /piuparts: /'
    exit 0
fi
# From the first error on: the files left behind follow the line that says so.
awk '/ ERROR: / { found = 1 } found && !/ DEBUG: / && shown++ < 40' "$log" >&2
echo "piuparts: $deb failed; the whole log is $log" >&2
exit 1
