#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# vandrelle-dump on one qcow2 image against qemu reading the same two sectors of the same
# image, `qemu-io -r -c 'read -v 31232 1024'`, measured beside it in the same run (see
# bench/compare.sh): the whole decode of the record against QEMU's own qcow2 driver
# reading sectors 62 and 63. The image is made here by qemu-img from a raw image of
# 64 MiB with the sample record: as it is (64 KiB clusters), with its clusters compressed
# by zlib and by zstd, and as an empty child over the raw image as its backing file.
#   bench/qcow.sh [BUILD_DIR [ROUNDS]]
# BUILD_DIR defaults to build-test, ROUNDS to 9. Needs hyperfine, qemu-utils and python3
# (scripts/deps.sh --test installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
rounds=${2:-9}
dump="$build/tools/vandrelle-dump"
[[ -x "$dump" ]] || { echo "qcow: $dump is not built" >&2; exit 1; }
for tool in hyperfine qemu-img qemu-io python3; do
    command -v "$tool" >/dev/null || { echo "qcow: $tool is missing (scripts/deps.sh --test)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$root/demo/sample-record.bin" <<'EOF'
import sys
with open(sys.argv[1], "rb") as f:
    record = f.read()
with open("raw.img", "wb") as f:
    f.truncate(64 * 1024 * 1024)
    f.seek(61 * 512)
    f.write(record)
EOF
qemu-img convert -q -f raw -O qcow2 raw.img plain.qcow2
qemu-img convert -q -c -f raw -O qcow2 raw.img zlib.qcow2
qemu-img convert -q -c -f raw -O qcow2 -o compression_type=zstd raw.img zstd.qcow2
qemu-img create -q -f qcow2 -b raw.img -F raw child.qcow2
for image in plain zlib zstd child; do
    "$dump" "$image.qcow2" | grep -q 'Vandrelle 4100 Tower' ||
        { echo "qcow: vandrelle-dump does not read $image.qcow2" >&2; exit 1; }
    qemu-io -r -c 'read -v 31232 1024' "$image.qcow2" | grep -q 'Vandrelle.4100.T' ||
        { echo "qcow: qemu-io does not read $image.qcow2" >&2; exit 1; }
done

# shellcheck source=bench/compare.sh
source "$root/bench/compare.sh"

echo "vandrelle-dump: $dump; $rounds rounds"
for image in plain zlib zstd child; do
    compare "qcow2 $image / qemu-io" 100 "qemu-io -r -c 'read -v 31232 1024' $image.qcow2" \
        "$dump $image.qcow2"
done
