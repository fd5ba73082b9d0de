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
targets=(decoders sources driver formats vdi)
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

# Containers at full size for the sources and formats targets, made by the
# tools people make them with (those that are here), from a raw image of 64
# sectors with the sample record in sectors 62 and 63: each seed reaches the
# data cluster, block or chunk that holds the record.
if [ ! -e "$corpus/sources/gzip" ]; then
    seeds=$(mktemp -d)
    head -c 32768 /dev/zero >"$seeds/raw.img"
    dd if="$root/demo/sample-record.bin" of="$seeds/raw.img" bs=512 seek=61 conv=notrunc \
        status=none
    seed() { # NAME: the file $seeds/image
        { printf '\3'; cat "$seeds/image"; } >"$corpus/sources/$1"
        cp "$seeds/image" "$corpus/formats/$1"
        rm -f "$seeds/image"
    }
    if command -v qemu-img >/dev/null; then
        for spec in vpc:subformat=fixed vpc:subformat=dynamic vhdx:block_size=1M \
            vmdk:subformat=monolithicSparse vmdk:subformat=streamOptimized \
            qcow:cluster_size=512 qcow2:cluster_size=512 vdi:static=off \
            qed:cluster_size=4096 parallels:cluster_size=4096; do
            format=${spec%%:*}
            if qemu-img convert -q -f raw -O "$format" -o "${spec#*:}" "$seeds/raw.img" \
                "$seeds/image" 2>/dev/null ||
                qemu-img convert -q -f raw -O "$format" "$seeds/raw.img" "$seeds/image"; then
                seed "$format-${spec#*=}"
            fi
        done
        qemu-img convert -q -c -f raw -O qcow2 -o cluster_size=512 "$seeds/raw.img" "$seeds/image"
        seed qcow2-compressed
    fi
    if command -v ewfacquire >/dev/null; then
        ewfacquire -u -q -t "$seeds/e01" "$seeds/raw.img" >/dev/null
        mv "$seeds/e01.E01" "$seeds/image"
        seed e01
    fi
    for tool in gzip xz zstd pzstd bzip2 lz4 lzip compress "xz --format=lzma"; do
        if command -v "${tool%% *}" >/dev/null; then
            $tool -c <"$seeds/raw.img" >"$seeds/image" 2>/dev/null || true
            seed "$(printf '%s' "$tool" | tr -c 'a-z0-9' '-')"
        fi
    done
    rm -r "$seeds"
fi

# Archives of the same image, and of a VHD and a qcow2 of it, by their tools (RAR
# as tests/images/make_archives.py writes it, Debian having no program for it):
# each seed holds an image whose record the walk reaches.
if [ ! -e "$corpus/sources/zip" ]; then
    seeds=$(mktemp -d)
    head -c 32768 /dev/zero >"$seeds/raw.img"
    dd if="$root/demo/sample-record.bin" of="$seeds/raw.img" bs=512 seek=61 conv=notrunc \
        status=none
    seed() { # NAME: the file $seeds/NAME.seed
        { printf '\3'; cat "$seeds/$1.seed"; } >"$corpus/sources/$1"
    }
    (
        cd "$seeds"
        tar -cf tar.seed raw.img && seed tar
        for tool in gzip xz zstd bzip2 lz4 lzip compress; do
            if command -v "$tool" >/dev/null; then
                "$tool" -c <tar.seed >"tar-$tool.seed" 2>/dev/null && seed "tar-$tool"
            fi
        done
        if command -v zip >/dev/null; then
            zip -q zip.seed raw.img && seed zip
        fi
        if command -v 7z >/dev/null; then
            7z a -bd -bso0 -t7z 7z.seed raw.img && seed 7z
        fi
        if command -v qemu-img >/dev/null; then
            qemu-img convert -q -f raw -O vpc raw.img disk.vhd
            qemu-img convert -q -f raw -O qcow2 -o cluster_size=512 raw.img disk.qcow2
            if command -v zip >/dev/null; then
                zip -q vhd-zip.seed disk.vhd && seed vhd-zip
            fi
            if command -v 7z >/dev/null; then
                7z a -bd -bso0 -t7z qcow2-7z.seed disk.qcow2 && seed qcow2-7z
            fi
        fi
        python3 - "$root/tests/images" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import make_archives
image = open("raw.img", "rb").read()
make_archives.rar4("rar4.seed", [("raw.img", image)])
make_archives.rar5("rar5.seed", [("raw.img", image)])
PYTHON
        seed rar4
        seed rar5
    )
    rm -r "$seeds"
fi

# The longest input each target takes: two sectors for the decoders; the
# largest seed (a VHDX, whose regions lie a mebibyte apart) for the others.
max_len() {
    case $1 in
    decoders) echo 2048 ;;
    vdi) echo 65536 ;;
    *) echo $((10 * 1024 * 1024)) ;;
    esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
# Leaks inside the format libraries are theirs.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/images/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for target in "${targets[@]}"; do
    echo "== fuzz_$target for ${seconds}s"
    log="$build/fuzz/fuzz_$target.log"
    # The fuzzer's progress lines go to a log; on a crash the whole log is shown.
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
        -timeout=10 \
        -artifact_prefix="$build/fuzz/$target-" -print_final_stats=1 "$corpus/$target" \
        >"$log" 2>&1; then
        cat "$log"
        echo "fuzz_$target failed; the input that broke it is in $build/fuzz/$target-*" >&2
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || tail -n 3 "$log"
done
