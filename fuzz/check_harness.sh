#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What the driver's fuzz target must itself get right, checked on the built target:
# a --save-sectors name of the fuzzer's that starts like the tool's temporaries is a
# save like any other, not a temporary left behind; and the target's scratch folder
# lies under $TMPDIR and is gone once the target has ended, also when it ends on a
# finding (libFuzzer leaves through _exit then, past every exit handler).
#   fuzz/check_harness.sh FUZZ_DRIVER
set -uo pipefail
driver=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scratch="$work/tmp"
mkdir "$scratch" "$work/corpus"

# The driver's input: SOURCE shape (a dump), output room (unbounded), drive 80h,
# then the tokens "--save-sectors=" with a name in the folder (7, the name's length,
# the name) and the SOURCE (15), 0xFF, and the SOURCE's bytes.
name=.vandrelle-dump-x1Y2z3
length=$(printf '\\%03o' "${#name}")
{
    printf "\\0\\0\\0\\7$length%s\\17\\377" "$name"
    head -c 1024 /dev/zero | tr '\0' 'A'
} >"$work/save-under-a-temporary-name"
if ! TMPDIR=$scratch "$driver" "$work/save-under-a-temporary-name" >"$work/one.log" 2>&1; then
    fail "a save under the name $name was taken for a temporary left behind"
    tail -n 20 "$work/one.log"
fi
[[ -z "$(ls -A "$scratch")" ]] || fail "a run that ended as it should left $(ls -A "$scratch")"

# A run stopped on a finding, through libFuzzer's own way out: a memory limit far
# below what it uses, found by its watch on memory within a second or two.
TMPDIR=$scratch "$driver" -rss_limit_mb=1 -max_total_time=60 -artifact_prefix="$work/" \
    "$work/corpus" >"$work/finding.log" 2>&1 &
pid=$!
for _ in $(seq 200); do
    [[ -n "$(ls -A "$scratch")" ]] && break
    sleep 0.05
done
folder=$(ls -A "$scratch")
[[ -n "$folder" ]] || fail "the target made no scratch folder under \$TMPDIR"
wait "$pid"
status=$?
((status != 0)) || fail "the target did not end on the finding"
grep -q 'ERROR: libFuzzer: out-of-memory' "$work/finding.log" || fail "no finding was reported"
for _ in $(seq 200); do
    [[ -z "$(ls -A "$scratch")" ]] && break
    sleep 0.05
done
[[ -z "$(ls -A "$scratch")" ]] || fail "the scratch folder $folder stayed after the finding"

if ((failed)); then
    exit 1
fi
echo "passed: the driver's fuzz target keeps to its own files and removes them"
