#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# autopkgtest.sh DEB BASE.tar.gz OUTPUT-DIR: the package's own tests (debian/tests)
# run by autopkgtest on the installed DEB, in a throwaway Debian 12 unpacked from BASE
# (debian_root.sh makes it), never on this machine's own /usr. autopkgtest installs
# the package and each test's Depends there with apt, and runs the tests as an
# ordinary user (root only where a test says needs-root). Its summary, the tests'
# output and the whole log land in OUTPUT-DIR.
#
# The runner is autopkgtest-virt-chroot on a new copy of BASE for each run: it cannot
# revert, so the tests share one testbed, their Depends installed one after the
# other. autopkgtest-virt-unshare would give each test a testbed of its own, but it
# needs a user namespace, which the kernel refuses to a process inside a chroot (as
# CI may be), and subordinate ids for root; and reverting costs the package's whole
# installation again before every test.
#
# autopkgtest's exit status is a sum of bits, and only 0 passes (.ci/run says why 2
# and 8 fail too): 2 a test was skipped, 4 a test failed, 8 no test ran or only
# superficial ones passed, 12 the package or a test's Depends could not be
# installed, 16 the testbed failed, 20 anything else.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deb=$(realpath "$1") base=$(realpath "$2") out=$(realpath -m "$3")

testbed=$(mktemp -d "${TMPDIR:-/tmp}/autopkgtest-testbed.XXXXXX")
source_tree=$(mktemp -d "${TMPDIR:-/tmp}/autopkgtest-source.XXXXXX")
cleanup() {
    umount "$testbed/proc" 2>/dev/null || true
    rm -rf --one-file-system "$testbed" "$source_tree"
}
trap cleanup EXIT
chmod 755 "$testbed"  # the root folder of a system, not mktemp's private one
tar -C "$testbed" -xzf "$base"
# The programs find their modules and data from /proc/self/exe, as on any system.
mount -t proc proc "$testbed/proc"
# Only debian/ of the tree: the tests can reach nothing but the installed package.
cp -a "$root/debian" "$source_tree/"

rm -rf "$out"
status=0
autopkgtest --output-dir "$out" \
    --setup-commands 'useradd --create-home vandrelle-tester' --user vandrelle-tester \
    "$deb" "$source_tree/" -- chroot "$testbed" >"$out.log" 2>&1 || status=$?
cat "$out/summary" 2>/dev/null || true
case $status in
    0) echo "autopkgtest: every test passed on the installed package"; exit 0 ;;
    2) why="a test was skipped" ;;
    4 | 6) why="a test failed" ;;
    8) why="no test but superficial ones ran" ;;
    12 | 14) why="the package or a test's Depends could not be installed" ;;
    16) why="the testbed failed" ;;
    *) why="it ended with status $status" ;;
esac
tail -n 40 "$out.log" >&2
echo "autopkgtest: $why (status $status); the tests' output is in $out, the whole log in $out.log" >&2
exit 1
