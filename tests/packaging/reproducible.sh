#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# reproducible.sh OUTPUT-DIR: reprotest builds the Debian package twice from a copy of
# the tree, the second time in another folder, with another umask, time zone, locale
# (et_EE.UTF-8, from locales-all), HOME, PATH, environment, number of CPUs and kernel
# name (setarch --uname-2.6), a clock half a year to a year and a half ahead
# (faketime), and the source tree's directory entries in random order (disorderfs, a
# FUSE file system); every .deb of the two builds must be the same byte for byte.
# Each build also runs under a host and domain name of its own, named after its
# folder, in a UTS namespace of its own: reprotest's own host-name variation needs a
# user namespace, which the kernel refuses to a process inside a chroot (as CI may
# be), or sudo with "-h localhost", which Debian 12's sudo refuses.
# Not varied: the user and group building, which needs a second build user with
# sudo rules; the package's files are root:root whoever builds it.
# Run as root (unshare, the FUSE mount). OUTPUT-DIR keeps both builds' artifacts and
# reprotest's log.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "$1")
rm -rf "$out"
mkdir -p "$out"
"$root/scripts/package.sh" --copy "$out/vandrelle"

# Run in each build's copy of the tree.
build='unshare --uts sh -ec '\''name=$(basename "$PWD" | tr _ -); hostname "$name";
    domainname "$name"; echo "host name variation: $(hostname), $(domainname)";
    exec dpkg-buildpackage -b -us -uc -j"$(nproc)"'\'
# The control build on at least 4 CPUs, the other on more where there are more.
status=0
reprotest --verbosity 1 --no-diffoscope --min-cpus 4 --store-dir "$out/artifacts" \
    --variations '+all,-user_group,-domain_host' -c "$build" "$out/vandrelle" '../*.deb' \
    >"$out/reprotest.log" 2>&1 || status=$?
grep -E 'variation|^No differences|^[0-9a-f]{64} ' "$out/reprotest.log" | sed 's/^INFO:reprotest[.a-z]*://'
if ((status == 0)); then
    echo "reproducible: the two builds gave the same .debs"
    exit 0
fi
tail -n 40 "$out/reprotest.log" >&2
echo "reproducible: the builds differ or failed (reprotest status $status); both builds'" \
    "artifacts are in $out/artifacts, the log is $out/reprotest.log; diffoscope shows" \
    "where they differ" >&2
exit 1
