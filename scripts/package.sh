#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a release build of Vandrelle and a Debian package of it, with the
# project's debian/ folder (debhelper: hardening flags, stripped binaries,
# dependencies computed from the binaries, compressed man pages). The work is
# done on a copy of the tree in build-package/, so the clone stays clean; the
# last line printed is the path of the .deb.
#   scripts/package.sh --copy DIR   only makes that copy of the tree, in DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="${PACKAGE_DIR:-$root/build-package}"

# copy DIR: the tree as it stands, without build folders or Git's own files.
copy() {
    mkdir -p "$1"
    tar -C "$root" --exclude-vcs --exclude='./build*' --exclude='./fuzz/corpus-run' -cf - . |
        tar -C "$1" -xf -
}
if [[ "${1:-}" == "--copy" ]]; then
    copy "$2"
    exit 0
fi

"$root/scripts/deps.sh" --package
rm -rf "$out"
copy "$out/vandrelle"
(cd "$out/vandrelle" && dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$out/build.log" 2>&1) || {
    tail -n 40 "$out/build.log" >&2
    echo "package: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
}
deb=$(ls "$out"/vandrelle_*.deb)
echo "$deb"
