#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Every test name ctest lists for the build in BUILD_DIR is short, plain and the same in
# every build: fewer than 100 characters; letters, digits and _ . / - only, so no value
# GoogleTest printed for a row (a "# GetParam() = ..." or an object's bytes, which hold
# addresses); no row named by its place in its table ("/3", which moves when a row is
# added: name the rows, tests/support/case_name.h); no name twice.
#   check_test_names.sh CTEST BUILD_DIR
set -u
listing=$("$1" --test-dir "$2" -N 2>&1) || { echo "FAIL: ctest -N: $listing"; exit 1; }
awk '
    function bad(name, why) { printf "FAIL: %s\n    %s\n", why, name; failed = 1 }
    /^ *Test +#[0-9]+: / {
        name = $0
        sub(/^ *Test +#[0-9]+: /, "", name)
        listed = 1
        if (length(name) >= 100)
            bad(name, length(name) " characters, 100 or more")
        if (name ~ /GetParam|TypeParam/)
            bad(name, "a value GoogleTest printed for the row: discover with vandrelle_discover_tests")
        else if (name ~ /[^A-Za-z0-9_.\/-]/)
            bad(name, "characters besides letters, digits and _ . / -")
        if (name ~ /\/[0-9]+(\.[A-Za-z0-9_]+)?$/)
            bad(name, "a row named by its place in its table: name it (test::ByName)")
        if (seen[name]++ == 1)
            bad(name, "two tests of this name")
    }
    END {
        if (!listed)
            bad("(none)", "ctest listed no tests")
        exit failed
    }' <<<"$listing" || exit 1
echo "passed: every test name is short, plain and stable"
