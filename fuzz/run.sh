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
targets=(decoders sources driver formats vdi qcow bochs children members)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# The driver's target keeps to its own files and removes them, also on a finding.
"$root/fuzz/check_harness.sh" "$build/fuzz/fuzz_driver"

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
    if command -v bximage >/dev/null; then
        bximage -q -func=convert -imgmode=growing "$seeds/raw.img" "$seeds/image" >/dev/null
        seed bochs-growing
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

# qcow and qcow2 images whole, as qemu-img makes them, the record in a data
# cluster; the children name base.raw and data.raw, which the target makes.
if command -v qemu-img >/dev/null && [ -z "$(ls -A "$corpus/qcow")" ]; then
    seeds=$(mktemp -d)
    python3 - "$seeds/base.raw" <<'EOF'
import sys
b = bytearray(64 * 1024)
b[31232:31238] = b"QL 486"
b[31744:31750] = b"QL 486"
open(sys.argv[1], "wb").write(b)
EOF
    to() { qemu-img convert -q -f raw -O "$@"; }
    to qcow2 -o cluster_size=512 "$seeds/base.raw" "$corpus/qcow/512"
    to qcow2 -c -o cluster_size=512 "$seeds/base.raw" "$corpus/qcow/zlib-512"
    to qcow2 -c -o cluster_size=4k,compression_type=zstd "$seeds/base.raw" "$corpus/qcow/zstd-4k"
    to qcow2 "$seeds/base.raw" "$corpus/qcow/64k"
    to qcow2 -o compat=0.10,cluster_size=4k "$seeds/base.raw" "$corpus/qcow/v2-4k"
    to qcow2 -o extended_l2=on,cluster_size=16k "$seeds/base.raw" "$corpus/qcow/subclusters"
    to qcow "$seeds/base.raw" "$corpus/qcow/v1"
    # qemu-img 7.2 ends a compressed qcow with status 1, having written it all.
    to qcow -c "$seeds/base.raw" "$corpus/qcow/v1-zlib" || [ -s "$corpus/qcow/v1-zlib" ]
    (cd "$seeds" && to qcow2 -o data_file=data.raw,cluster_size=4k base.raw "$corpus/qcow/data-file")
    (cd "$seeds" &&
        qemu-img create -q -f qcow2 -o cluster_size=4k -b base.raw -F raw child &&
        qemu-io -c 'write -P 0x41 31232 512' child >/dev/null && cp child "$corpus/qcow/child")
    rm -r "$seeds"
fi

# Bochs images whole, as bximage makes them, the record in an extent or a page
# of their own; and an undoable redolog over the disk.img the target makes.
if command -v bximage >/dev/null && [ -z "$(ls -A "$corpus/bochs")" ]; then
    seeds=$(mktemp -d)
    python3 - "$seeds" <<'EOF'
import struct, sys
folder = sys.argv[1]
b = bytearray(64 * 1024)
b[31232:31238] = b"QL 486"
b[31744:31750] = b"QL 486"
open(folder + "/base.raw", "wb").write(b)
# A redolog of 16 extents of 4 KiB: the eighth (sectors 57 to 64) holds 62 and 63.
header = bytearray(512)
header[0:22] = b"Bochs Virtual HD Image"
header[32:39] = b"Redolog"
header[48:56] = b"Undoable"
header[64:96] = struct.pack("<IIIIIIQ", 0x00020000, 512, 16, 1, 4096, 0, 64 * 1024)
catalog = [0xFFFFFFFF] * 16
catalog[7] = 0
extent = bytearray(4096)
extent[5 * 512:7 * 512] = b[31232:32256]
open(folder + "/undoable", "wb").write(
    header + struct.pack("<16I", *catalog) + bytes([0x60]) + bytes(511) + extent)
EOF
    for mode in growing sparse; do
        bximage -q -func=convert -imgmode=$mode "$seeds/base.raw" "$corpus/bochs/$mode" >/dev/null
    done
    cp "$seeds/undoable" "$corpus/bochs/undoable"
    rm -r "$seeds"
fi

# Differencing images whole, over the parents the target makes (parent.vhd of
# identifier 11h x 16, parent.vdi of UUID 22h x 16): a VHD of one 64 KiB block
# whose bitmap marks sector 62 alone, and a VDI of 512-byte blocks that holds
# sector 62, marks 63 as zeros and leaves the rest to its parent.
if [ -z "$(ls -A "$corpus/children")" ]; then
    python3 - "$corpus/children" <<'EOF'
import struct, sys
folder = sys.argv[1]
record = b"QL 486".ljust(512, b"\0")
def checksum(b):
    return ~sum(b) & 0xFFFFFFFF
footer = bytearray(512)
footer[0:8] = b"conectix"
struct.pack_into(">IIQ", footer, 8, 2, 0x00010000, 512)
struct.pack_into(">QQ", footer, 40, 65536, 65536)
struct.pack_into(">I", footer, 60, 4)
footer[68:84] = bytes([0x33]) * 16
struct.pack_into(">I", footer, 64, checksum(footer))
header = bytearray(1024)
header[0:8] = b"cxsparse"
struct.pack_into(">QQIII", header, 8, 2**64 - 1, 2048, 0x00010000, 1, 65536)
header[40:56] = bytes([0x11]) * 16
name = "parent.vhd".encode("utf-16-be")
header[64:64 + len(name)] = name
locator = ".\\parent.vhd".encode("utf-16-le")
struct.pack_into(">4sIIIQ", header, 576, b"W2ru", 1, len(locator), 0, 1536)
struct.pack_into(">I", header, 36, checksum(header))
bitmap = bytearray(512)
bitmap[61 // 8] = 0x80 >> (61 % 8)
data = bytearray(65536)
data[61 * 512:62 * 512] = record
data[62 * 512:63 * 512] = b"\xee" * 512  # its bit clear: the parent's
vhd = (footer + header + locator.ljust(512, b"\0") + struct.pack(">I", 2560 // 512).ljust(512, b"\0")
       + bitmap + data + footer)
open(folder + "/vhd", "wb").write(vhd)
vdi = bytearray(0x400)
vdi[0:40] = b"<<< Oracle VM VirtualBox Disk Image >>>\n"
struct.pack_into("<IIII", vdi, 0x40, 0xBEDA107F, 0x00010001, 0x190, 4)
struct.pack_into("<II", vdi, 0x154, 0x200, 0x400)
struct.pack_into("<QIIII", vdi, 0x170, 65536, 512, 0, 128, 1)
vdi[0x1A8:0x1B8] = bytes([0x22]) * 16
entries = [0xFFFFFFFF] * 128
entries[61], entries[62] = 0, 0xFFFFFFFE
vdi[0x200:0x400] = struct.pack("<128I", *entries)
open(folder + "/vdi", "wb").write(vdi + record)
EOF
fi

# The longest input each target takes: two sectors for the decoders; for
# qcow, a qcow2 of 64 KiB clusters, which holds its record only in its sixth
# cluster; the largest seed (a VHDX, whose regions lie a mebibyte apart) for
# the others.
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
    qcow) echo 409600 ;;
    bochs) echo 131072 ;;
    children) echo 262144 ;;
    # Its files are made full-size from a few bytes repeated.
    members) echo 4096 ;;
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
