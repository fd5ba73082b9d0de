#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check_deb.sh DEB: lintian passes the package without an error or a warning, and
# the programs it installs work from where they land: unpacked into a clean
# folder, vandrelle-dump answers --version and decodes the installed sample record, and
# both desktop entries are in place.
set -euo pipefail
deb=$(realpath "$1")
lintian --fail-on error,warning --tag-display-limit 0 "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
dump="$root/usr/bin/vandrelle-dump"
sample="$root/usr/share/doc/vandrelle/examples/sample-record.bin"

version=$("$dump" --version)
[[ "$version" == "vandrelle-dump (Vandrelle) "* ]] || { echo "unexpected --version: $version" >&2; exit 1; }
report=$("$dump" --json "$sample")
grep -q '"LModel":"' <<<"$report" || { echo "no record decoded: $report" >&2; exit 1; }
for page in vandrelle vandrelle-view vandrelle-dump; do
    [[ -f "$root/usr/share/man/man1/$page.1.gz" ]] || { echo "no manual page $page(1)" >&2; exit 1; }
done
# The menu's entry, and vandrelle-view's, by which a file manager opens disk images.
for entry in io.github.vandrelle.Vandrelle io.github.vandrelle.Vandrelle.View; do
    [[ -f "$root/usr/share/applications/$entry.desktop" ]] || { echo "no desktop entry $entry" >&2; exit 1; }
done
echo "package: $deb passes lintian; the installed vandrelle-dump reads the sample record"
