#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# debian_root.sh OUT.tar.gz: a new Debian 12 minbase root, made by debootstrap from the
# Debian mirror this machine's apt uses (deb.debian.org unless it says otherwise), as
# a tarball for the checks of the installed package: autopkgtest unpacks a fresh copy
# for each run, piuparts takes it as its base. Its apt sources are those of an
# installed Debian 12 (bookworm with its updates and security suites, as far as this
# machine has them), with current lists and every update applied. eatmydata is in it
# for piuparts, which runs dpkg under it when the root has it.
set -euo pipefail
out=$(realpath -m "$1")
suite=bookworm

# Where this machine's apt takes each suite from, whether its sources are deb822
# .sources files or one-line lists.
site() {
    apt-get indextargets --format '$(SITE)' 'Created-By: Packages' 'Component: main' \
        "Release: $1" | awk 'NR == 1'
}
mirror=$(site "$suite")
mirror=${mirror:-http://deb.debian.org/debian}

root=$(mktemp -d "${TMPDIR:-/tmp}/debian-root.XXXXXX")
chmod 755 "$root"  # the root folder of a system, not mktemp's private one
# --one-file-system: whatever may still be mounted inside is left alone.
trap 'umount "$root/proc" 2>/dev/null || true; rm -rf --one-file-system "$root"' EXIT
log=$out.log
if ! debootstrap --variant=minbase --include=eatmydata "$suite" "$root" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "debian_root: debootstrap $suite from $mirror failed; the whole log is $log" >&2
    exit 1
fi
{
    echo "deb $mirror $suite main"
    for extra in "$suite-updates" "$suite-security"; do
        where=$(site "$extra")
        [[ -z "$where" ]] || echo "deb $where $extra main"
    done
} >"$root/etc/apt/sources.list"
# Up to date, as an installed Debian 12 is; maintainer scripts may need /proc.
mount -t proc proc "$root/proc"
upgrade() {
    chroot "$root" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get -y -qq dist-upgrade &&
        chroot "$root" apt-get clean
}
status=0
upgrade >>"$log" 2>&1 || status=$?
umount "$root/proc"
if ((status)); then
    tail -n 20 "$log" >&2
    echo "debian_root: bringing the new root up to date failed; the whole log is $log" >&2
    exit 1
fi
tar -C "$root" -czf "$out" .
echo "debian_root: $out ($suite from $mirror)"
