#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# vandrelle-dump against anchors measured beside it in the same run, on sources made in a
# temporary folder:
#   start    vandrelle-dump on one raw image against `dmidecode --from-dump` on one SMBIOS
#            dump (an entry point and a small table made here, as `dmidecode --dump-bin`
#            would write it): a small C decoder's start and decode;
#   many     one call over 10,000 raw images, as a report and as --json, against one `cat`
#            of the same files;
#   memory   peak resident memory over 1, 1,000 and 10,000 sources against cat's, whose
#            growth is the argument list alone: what vandrelle-dump adds beyond it, per
#            source, should be nothing (bench/peak_memory.py reads it).
# Times come from hyperfine, in ROUNDS rounds that take program and anchor in turn (the
# one that goes first alternates), so that whatever else the machine does weighs on both
# alike; each ratio printed is the median over the rounds of program / anchor medians.
# Output goes to /dev/null for both (hyperfine's default).
#   bench/dump.sh [BUILD_DIR [ROUNDS]]
# BUILD_DIR defaults to build-test, ROUNDS to 9. Needs hyperfine, dmidecode and python3
# (scripts/deps.sh --test installs them), and ptrace for the memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
rounds=${2:-9}
dump="$build/tools/vandrelle-dump"
[[ -x "$dump" ]] || { echo "dump: $dump is not built" >&2; exit 1; }
for tool in hyperfine dmidecode python3; do
    command -v "$tool" >/dev/null || { echo "dump: $tool is missing (scripts/deps.sh --test)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The sources, under names as long as a disk image's often are (longer than a string
# holds without an allocation of its own).
python3 - <<'EOF'
import os
import struct

def smbios_dump():
    '''An SMBIOS 3.0 entry point at 0 and its table at 0x20, as --dump-bin lays them out.'''
    def structure(kind, handle, body, strings):
        head = struct.pack('<BBH', kind, 4 + len(body), handle) + body
        text = b''.join(s.encode() + b'\0' for s in strings) or b'\0'
        return head + text + b'\0'
    bios = structure(0, 0, struct.pack('<BBHBBQBBBBBB', 1, 2, 0xE800, 3, 0x0F, 1 << 7 | 1 << 11,
                                       0x03, 0x0D, 2, 1, 0xFF, 0xFF),
                     ['Vandrelle Systems', '2.01', '03/14/1994'])
    system = structure(1, 1, struct.pack('<BBBB16sBBB', 1, 2, 3, 4, bytes(range(16)), 6, 5, 6),
                       ['Vandrelle', '4100 Tower', 'Rev. B', 'VT4100-0042', 'VT4100', 'Tower'])
    end = structure(127, 2, b'', [])
    table = bios + system + end
    entry = bytearray(b'_SM3_' + bytes([0, 0x18, 3, 0, 0, 1, 0]) +
                      struct.pack('<IQ', len(table), 0x20))
    entry[5] = -sum(entry) & 0xFF
    return bytes(entry) + bytes(0x20 - len(entry)) + table

def image(i):
    '''A raw image of 63 sectors (sparse) with a record in sectors 62 and 63.'''
    record = bytearray(1024)
    record[0:11] = b'Model %05d' % i
    record[0x50:0x54] = bytes([0xFF, 0x03, 16, 63])
    record[512 + 0xEE] = i % 4
    return record

with open('smbios.bin', 'wb') as f:
    f.write(smbios_dump())
os.mkdir('images')
for i in range(10000):
    with open('images/record-%05d.img' % i, 'wb') as f:
        f.truncate(63 * 512)
        f.seek(61 * 512)
        f.write(image(i))
EOF
dmidecode --from-dump smbios.bin | grep -q 'Product Name: 4100 Tower' ||
    { echo "dump: dmidecode does not read the SMBIOS dump made here" >&2; exit 1; }
names() { printf 'images/record-%05d.img ' $(seq 0 $(($1 - 1))); }
one=$(names 1)
many=$(names 10000)
"$dump" $one | grep -q 'Model 00000' || { echo "dump: vandrelle-dump does not read $one" >&2; exit 1; }

# shellcheck source=bench/compare.sh
source "$root/bench/compare.sh"

echo "vandrelle-dump: $dump; $rounds rounds"
compare "start: one image / dmidecode" 200 "dmidecode --from-dump smbios.bin" "$dump $one"
compare "start: one image --json / dmidecode" 200 "dmidecode --from-dump smbios.bin" "$dump --json $one"
# A command of 10,000 names is longer than hyperfine may take as one argument: sh runs
# each, as exec, the same few milliseconds more for both.
echo "exec cat $many" >many-cat.sh
echo "exec '$dump' $many" >many-report.sh
echo "exec '$dump' --json $many" >many-json.sh
compare "many: 10,000 images / cat" 10 "sh many-cat.sh" "sh many-report.sh"
compare "many: 10,000 images --json / cat" 10 "sh many-cat.sh" "sh many-json.sh"

echo "peak resident memory, KiB"
declare -A cat_kib dump_kib
for n in 1 1000 10000; do
    # shellcheck disable=SC2046 # one word per source
    set -- $(names "$n")
    cat_kib[$n]=$(python3 "$root/bench/peak_memory.py" 3 "$(command -v cat)" "$@")
    dump_kib[$n]=$(python3 "$root/bench/peak_memory.py" 3 "$dump" "$@")
    printf '  %5d sources: cat %5d   vandrelle-dump %5d\n' "$n" "${cat_kib[$n]}" "${dump_kib[$n]}"
done
# By 1,000 sources the output buffer has been filled once; what grows after is per
# source. An argument takes its name, its NUL and its pointer.
awk -v c1="${cat_kib[1000]}" -v c2="${cat_kib[10000]}" -v d1="${dump_kib[1000]}" \
    -v d2="${dump_kib[10000]}" -v arg=$((${#many} / 10000 + 8)) 'BEGIN {
    printf "growth per source, 1,000 to 10,000: cat %.1f bytes, vandrelle-dump %.1f bytes (an argument is %d); beyond cat %.1f bytes\n",
           (c2 - c1) * 1024 / 9000, (d2 - d1) * 1024 / 9000, arg, ((d2 - d1) - (c2 - c1)) * 1024 / 9000
}'
