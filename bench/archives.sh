#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# vandrelle-dump on disk images in zip archives against unzip reading the same entry,
# measured beside it in the same run, on archives made in a temporary folder:
#   vhd in zip   a dynamic VHD of 200 MB of data, which vandrelle-dump takes out into a
#                file of no name to read it, against `unzip -p` of the entry into
#                /dev/null: what taking it out costs beyond inflating it;
#   raw in zip   a raw image of 200 MB, whose first 64 KiB alone vandrelle-dump
#                inflates, against `unzip -p | head -c 32256` (through sh, as is the
#                program, so that both pay for the shell alike).
# Times come from hyperfine (bench/compare.sh); each ratio is program / anchor.
#   bench/archives.sh [BUILD_DIR [ROUNDS]]
# BUILD_DIR defaults to build-test, ROUNDS to 9. Needs hyperfine, qemu-img, zip, unzip
# and python3 (scripts/deps.sh --test installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
rounds=${2:-9}
dump="$build/tools/vandrelle-dump"
[[ -x "$dump" ]] || { echo "archives: $dump is not built" >&2; exit 1; }
for tool in hyperfine qemu-img zip unzip python3; do
    command -v "$tool" >/dev/null || { echo "archives: $tool is missing (scripts/deps.sh --test)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A disk of 256 MB: the record, then 200 MB of text-like data that deflate halves, as
# it does the files of a real disk; the rest never written, as on a disk not full.
python3 - "$root/demo/sample-record.bin" <<'EOF'
import random
import sys
record = open(sys.argv[1], "rb").read()
rng = random.Random(21)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(4000)]
block = bytearray()
while len(block) < 8 << 20:
    block += rng.choice(words) + b" "
block = bytes(block[:8 << 20])
with open("raw.img", "wb") as f:
    f.write(bytes(61 * 512) + record)
    f.seek(64 << 10)
    for i in range(25):  # each block turned, so no two are alike
        at = i * 7919
        f.write(block[at:] + block[:at])
    f.truncate(256 << 20)
EOF
qemu-img convert -q -f raw -O vpc raw.img disk.vhd
zip -q vhd.zip disk.vhd
zip -q raw.zip raw.img
rm disk.vhd
for archive in vhd.zip raw.zip; do
    "$dump" "$archive" | grep -q 'Vandrelle 4100 Tower' ||
        { echo "archives: vandrelle-dump does not read $archive" >&2; exit 1; }
done
printf 'exec %q raw.zip\n' "$dump" >program.sh
echo 'unzip -p raw.zip raw.img | head -c 32256' >anchor.sh

# shellcheck source=bench/compare.sh
source "$root/bench/compare.sh"

echo "vandrelle-dump: $dump; $rounds rounds; vhd.zip $(du -m vhd.zip | cut -f1) MB"
compare "vhd in zip / unzip -p" 5 "unzip -p vhd.zip disk.vhd" "$dump vhd.zip"
compare "raw in zip / unzip -p | head" 50 "sh anchor.sh" "sh program.sh"
