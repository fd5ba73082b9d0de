#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang (ASan/UBSan on) and runs each for a bounded
# time: fuzz/run.sh [SECONDS-EACH] (default 30). Exits non-zero on a crash.
set -euo pipefail
seconds="${1:-30}"
root=$(cd "$(dirname "$0")/.." && pwd)
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANDRELLE_FUZZ=ON -DVANDRELLE_SANITIZE=ON -DVANDRELLE_GUI=OFF -DVANDRELLE_TESTS=OFF \
    -DVANDRELLE_BENCH=OFF >/dev/null
targets=(decoders sources driver formats vdi members)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

corpus="$root/fuzz/corpus-run"
for target in "${targets[@]}"; do mkdir -p "$corpus/$target"; done
# Seeds: an all-zero and an all-FFh record, and a record with the usual fields.
if [ -z "$(ls -A "$corpus/decoders")" ]; then
    head -c 1024 /dev/zero >"$corpus/decoders/zero"
    head -c 1024 /dev/zero | tr '\0' '\377' >"$corpus/decoders/ff"
    printf 'QL 486\0\0\0' >"$corpus/decoders/model"
fi
if [ -z "$(ls -A "$corpus/sources")" ]; then
    printf '\0--json\0--hex\0--save-sectors\0x' >"$corpus/sources/args"
    { printf '\1'; head -c 1024 /dev/zero | tr '\0' '\377'; } >"$corpus/sources/dump"
    { printf '\2'; head -c 1024 /dev/zero | tr '\0' '\377'; } >"$corpus/sources/image"
    { printf '\3'; head -c 600 /dev/zero; } >"$corpus/sources/short"
fi
# The driver's input: SOURCE shape, output room, drive 80h, argument tokens up
# to FFh (0x0F: the SOURCE, 3: --help, 7: --save-sectors=NAME, 0: --json),
# then the SOURCE's bytes.
if [ -z "$(ls -A "$corpus/driver")" ]; then
    printf '\0\0\0\3\377' >"$corpus/driver/help"
    { printf '\0\1\0\17\377'; head -c 1024 /dev/zero | tr '\0' '\377'; } >"$corpus/driver/full-output"
    { printf '\0\0\0\7\3out\17\377'; head -c 1024 /dev/zero | tr '\0' '\101'; } >"$corpus/driver/save"
    { printf '\1\0\0\0\377'; head -c 1024 /dev/zero | tr '\0' '\101'; } >"$corpus/driver/drive80-json"
fi

# Seeds: the start of some containers, and a VDI of 512-byte blocks whose map
# holds sectors 62 and 63 (blocks 61 and 62).
if [ -z "$(ls -A "$corpus/formats")" ]; then
    printf 'QFI\373\0\0\0\3' >"$corpus/formats/qcow2"
    printf 'conectix' >"$corpus/formats/vhd"
    printf '\037\213\010\0' >"$corpus/formats/gzip"
    printf 'BZh91AY&SY' >"$corpus/formats/bzip2"
fi
if [ -z "$(ls -A "$corpus/vdi")" ]; then
    python3 - "$corpus/vdi/seed" <<'EOF'
import struct, sys
b = bytearray(0x300 + 2 * 512)
b[0x40:0x48] = struct.pack("<II", 0xbeda107f, 0x00010001)
b[0x48:0x50] = struct.pack("<II", 0x180, 1)
b[0x154:0x15C] = struct.pack("<II", 0x200, 0x300)
b[0x170:0x188] = struct.pack("<QIIII", 63 * 512, 512, 0, 63, 2)
for block in range(63):
    entry = block - 61 if block in (61, 62) else 0xFFFFFFFF
    b[0x200 + 4 * block:0x204 + 4 * block] = struct.pack("<I", entry)
b[0x300:0x306] = b"QL 486"
open(sys.argv[1], "wb").write(b)
EOF
fi

# Seeds for SOURCEs of several files: a Clonezilla folder of two disks whose
# hidden data reaches sector 63, a split image of three parts, a part's name.
if [ -z "$(ls -A "$corpus/members")" ]; then
    python3 - "$corpus/members" <<'EOF'
import struct, sys
record = b"QL 486\0\0" * 16
open(sys.argv[1] + "/clonezilla", "wb").write(
    b"\0sda sdb\n\0sdb\0sdb-hidden-data-after-mbr\0" + struct.pack("<H", 31744) + record)
open(sys.argv[1] + "/split", "wb").write(
    b"\1\0\3" + struct.pack("<HHH", 31500, 300, 20000) + record)
open(sys.argv[1] + "/names", "wb").write(b"\2disk.img.001")
EOF
fi

# Containers for the sources target, cut to the fuzzer's length, when the
# tools that make them are here.
if command -v qemu-img >/dev/null && [ ! -e "$corpus/sources/qcow2" ]; then
    seeds=$(mktemp -d)
    head -c 65536 /dev/zero >"$seeds/raw.img"
    for format in vpc vhdx vmdk qcow2 vdi; do
        qemu-img convert -q -f raw -O "$format" "$seeds/raw.img" "$seeds/image"
        { printf '\3'; head -c 2047 "$seeds/image"; } >"$corpus/sources/$format"
    done
    { printf '\3'; xz -c "$seeds/raw.img"; } >"$corpus/sources/xz"
    rm -r "$seeds"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
# Leaks inside the format libraries are theirs.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/images/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for target in "${targets[@]}"; do
    echo "== fuzz_$target for ${seconds}s"
    log="$build/fuzz/fuzz_$target.log"
    # The fuzzer's progress lines go to a log; on a crash the whole log is shown.
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=2048 -timeout=10 \
        -artifact_prefix="$build/fuzz/$target-" -print_final_stats=1 "$corpus/$target" \
        >"$log" 2>&1; then
        cat "$log"
        echo "fuzz_$target failed; the input that broke it is in $build/fuzz/$target-*" >&2
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || tail -n 3 "$log"
done
