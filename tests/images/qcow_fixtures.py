# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The qcow and qcow2 fixtures: every way qemu-img and qemu-io make them.

make(out, raw, record) makes them in OUT/qcow/ from RAW (a raw image with
RECORD, the two sectors, at byte 31,232) and returns manifest rows:
  ["qemu", FILE, EXPECT]     sectors 62 and 63 read as the bytes of EXPECT,
                             what qemu-img itself reads back from FILE
  ["cut", FILE, FORMAT]      a copy cut short: an error, or RECORD
  ["refused", FILE, WORDS]   an error line that says WORDS
Files are named relative to OUT.
"""

import os
import shutil
import struct
import subprocess
import zlib

SECTOR = 512
RECORD_OFFSET = 61 * SECTOR
SMALL_RAW = 32 * 1024  # the smallest raw image that holds sector 63, in whole clusters

# Header fields of qcow2 (big-endian).
L1_OFFSET = 40
INCOMPATIBLE = 72
HEADER_LENGTH = 100
COMPRESSION_TYPE = 104
EXT_BACKING_FORMAT = 0xE2792ACA
EXT_FEATURE_NAMES = 0x6803F857
OFFSET_MASK = 0x00FFFFFFFFFFFE00


def run(*args, statuses=(0,)):
    proc = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True)
    if proc.returncode not in statuses:
        raise RuntimeError("%s: %s" % (" ".join(args), proc.stderr.decode(errors="replace")))


def keyed(*args):
    """Runs a qemu-img command that derives a LUKS key. qemu-img first times the
    derivation (for as long as iter-time says, 2 s unless told) by the thread's CPU
    clock, and on a busy machine a round can read as 0 ms ("Unable to get accurate
    CPU usage"): a new try is all that takes."""
    for attempt in range(5):
        try:
            run(*args)
            return
        except RuntimeError as e:
            if "accurate CPU usage" not in str(e) or attempt == 4:
                raise


def convert(src, dst, fmt, *options, compressed=False):
    args = ["qemu-img", "convert", "-q", "-f", "raw", "-O", fmt]
    if compressed:
        args.append("-c")
    for o in options:
        args += ["-o", o]
    # qemu-img 7.2 ends a compressed qcow with status 1 and no word, though it
    # wrote all of it: qemu-img compare says whether it did.
    quirk = compressed and fmt == "qcow"
    run(*args, src, dst, statuses=(0, 1) if quirk else (0,))
    if quirk:
        run("qemu-img", "compare", "-q", "-f", "raw", "-F", fmt, src, dst)


def create(dst, fmt, backing, backing_fmt, *options, size=None):
    args = ["qemu-img", "create", "-q", "-f", fmt, "-b", backing, "-F", backing_fmt]
    for o in options:
        args += ["-o", o]
    run(*(args + [dst] + ([size] if size else [])))


def io(image, *commands):
    """qemu-io's commands on IMAGE, written in place."""
    args = ["qemu-io"]
    for c in commands:
        args += ["-c", c]
    run(*args, image)


def qemu_reads(image):
    """Sectors 62 and 63 as qemu-img reads them from IMAGE and its backing files."""
    out = image + ".dd"
    run("qemu-img", "dd", "-O", "raw", "bs=512", "count=63", "if=" + image, "of=" + out)
    with open(out, "rb") as f:
        data = f.read()
    os.remove(out)
    return data[RECORD_OFFSET:RECORD_OFFSET + 2 * SECTOR]


def read(path, offset, size):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(size)


def patch(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def be64(path, offset):
    return struct.unpack(">Q", read(path, offset, 8))[0]


def extensions(path):
    """(offset of the data, type, length) of each header extension of a qcow2 v3 image."""
    at = struct.unpack(">I", read(path, HEADER_LENGTH, 4))[0]
    while True:
        kind, length = struct.unpack(">II", read(path, at, 8))
        if kind == 0:
            return
        yield at + 8, kind, length
        at += 8 + ((length + 7) & ~7)


def l2_entry_offset(path, guest, entry_bytes=8):
    """Where the L2 entry for guest byte GUEST lies, in an image of one L1 entry's reach."""
    cluster_bits = struct.unpack(">I", read(path, 20, 4))[0]
    l2_bits = cluster_bits - (4 if entry_bytes == 16 else 3)
    l1 = be64(path, L1_OFFSET)
    table = be64(path, l1 + 8 * (guest >> (cluster_bits + l2_bits))) & OFFSET_MASK
    assert table, "%s: no L2 table for byte %d" % (path, guest)
    return table + entry_bytes * ((guest >> cluster_bits) & ((1 << l2_bits) - 1))


def recompress(path, data, codec="zlib"):
    """Points the cluster of the record, in a compressed qcow2 of 512-byte
    clusters, at new compressed data of DATA written at the end of the file."""
    entry = l2_entry_offset(path, RECORD_OFFSET)
    assert be64(path, entry) & (1 << 62), "the record's cluster is not compressed"
    if codec == "zstd":
        stream = subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True,
                                check=True).stdout
    else:
        packer = zlib.compressobj(9, zlib.DEFLATED, -12)
        stream = packer.compress(data) + packer.flush()
    at = (os.path.getsize(path) + SECTOR - 1) // SECTOR * SECTOR
    assert len(stream) <= SECTOR
    patch(path, at, stream + bytes(SECTOR - len(stream)))
    patch(path, entry, struct.pack(">Q", 1 << 62 | at))  # one sector: a count of 0 more


def make(out, raw, record):
    folder = os.path.join(out, "qcow")
    os.makedirs(folder, exist_ok=True)
    # In the folder: qemu-img makes a data file where it is named from, but
    # looks for it beside the image.
    before = os.getcwd()
    os.chdir(folder)
    try:
        return make_here(os.path.abspath(os.path.join(before, raw)), record)
    finally:
        os.chdir(before)


def make_here(raw, record):
    with open("record.bin", "wb") as f:
        f.write(record)
    shutil.copyfile(raw, "base.raw")
    small = bytearray(SMALL_RAW)
    small[RECORD_OFFSET:RECORD_OFFSET + len(record)] = record
    with open("small.raw", "wb") as f:
        f.write(small)
    size = str(os.path.getsize(raw))
    with open("zeros.raw", "wb") as f:
        f.truncate(os.path.getsize(raw))

    rows = []
    variants = []

    def variant(name, build):
        """IMAGE built by BUILD(path), read back by qemu-img into name.qemu."""
        build(name)
        with open(name + ".qemu", "wb") as f:
            f.write(qemu_reads(name))
        variants.append(name)

    def converted(fmt, *options, compressed=False, then=()):
        def build(path):
            convert("base.raw", path, fmt, *options, compressed=compressed)
            if then:
                io(path, *then)
        return build

    def child(backing, backing_fmt, *options, fmt="qcow2", then=(), size=None):
        def build(path):
            create(path, fmt, backing, backing_fmt, *options, size=size)
            if then:
                io(path, *then)
        return build

    # Cluster sizes from the least qcow2 has to the most, as they are and compressed.
    for label, cluster in (("512", "512"), ("4k", "4k"), ("64k", "64k"), ("2m", "2M")):
        variant("cluster-%s.qcow2" % label, converted("qcow2", "cluster_size=" + cluster))
        variant("zlib-%s.qcow2" % label,
                converted("qcow2", "cluster_size=" + cluster, compressed=True))
        variant("zstd-%s.qcow2" % label,
                converted("qcow2", "cluster_size=" + cluster, "compression_type=zstd",
                          compressed=True))
    def dirty(path):
        # As qemu leaves an image with lazy refcounts that it did not close:
        # the refcounts may be stale, which reads never look at.
        convert("base.raw", path, "qcow2", "lazy_refcounts=on")
        patch(path, INCOMPATIBLE, struct.pack(">Q", be64(path, INCOMPATIBLE) | 1))
    variant("dirty.qcow2", dirty)
    variant("v2-zlib-4k.qcow2", converted("qcow2", "compat=0.10", "cluster_size=4k",
                                          compressed=True))
    # Subclusters: 32 to a cluster, from the least cluster they allow.
    for label, cluster in (("16k", "16k"), ("64k", "64k"), ("2m", "2M")):
        variant("subclusters-%s.qcow2" % label,
                converted("qcow2", "extended_l2=on", "cluster_size=" + cluster))
    variant("subclusters-zstd.qcow2", converted("qcow2", "extended_l2=on",
                                                "compression_type=zstd", compressed=True))
    # An external data file, named in the image, plain or raw.
    variant("data-file.qcow2", converted("qcow2", "data_file=data-file.data"))
    variant("data-file-raw.qcow2",
            converted("qcow2", "data_file=data-file-raw.data", "data_file_raw=on"))
    variant("data-file-subclusters.qcow2",
            converted("qcow2", "data_file=data-file-sub.data", "extended_l2=on"))
    # qcow, version 1.
    variant("v1-zlib.qcow", converted("qcow", compressed=True))
    variant("v1-over-raw.qcow", child("base.raw", "raw", fmt="qcow"))
    # Backing files: of every format that can be one, with and without a
    # recorded format, in chains, smaller than the child.
    for name, fmt, options in (("base.vmdk", "vmdk", ()), ("base.vhd", "vpc", ()),
                               ("base.vhdx", "vhdx", ()), ("base.vdi", "vdi", ()),
                               ("base.qcow", "qcow", ()), ("base.qcow2", "qcow2", ())):
        convert("base.raw", name, fmt, *options)
        variant("over-%s.qcow2" % name.split(".")[1], child(name, fmt))
    # A Bochs growing image, as bximage makes it: qemu reads those too.
    run("bximage", "-q", "-func=convert", "-imgmode=growing", "base.raw", "base.bochs")
    variant("over-bochs.qcow2", child("base.bochs", "bochs"))
    # A VMDK in a folder below, its extent named relative to it.
    os.makedirs("vmdk", exist_ok=True)
    convert("base.raw", "vmdk/flat.vmdk", "vmdk", "subformat=monolithicFlat")
    variant("over-flat-vmdk.qcow2", child("vmdk/flat.vmdk", "vmdk"))
    variant("over-raw.qcow2", child("base.raw", "raw"))
    variant("over-raw-v2.qcow2", child("base.raw", "raw", "compat=0.10"))

    def unrecorded(backing, backing_fmt):
        # As an older qemu wrote it: the backing format not recorded, so both
        # readers tell it from the content.
        def build(path):
            create(path, "qcow2", backing, backing_fmt)
            for at, kind, _ in extensions(path):
                if kind == EXT_BACKING_FORMAT:
                    patch(path, at - 8, b"NONE")
        return build
    variant("over-raw-unrecorded.qcow2", unrecorded("base.raw", "raw"))
    variant("chain-mid.qcow2", child("base.raw", "raw", then=["write -z %d 512" % RECORD_OFFSET]))
    variant("chain-top.qcow2", child("chain-mid.qcow2", "qcow2"))
    variant("over-small.qcow2", child("small.raw", "raw", size=size))
    shutil.copyfile("record.bin", "tiny.raw")  # 1,024 bytes: a disk, not a dump
    variant("over-tiny.qcow2", child("tiny.raw", "raw", size=size))
    variant("written-over-zeros.qcow2",
            child("zeros.raw", "raw", then=["write -s record.bin %d 1024" % RECORD_OFFSET]))
    variant("subclusters-over-raw.qcow2",
            child("base.raw", "raw", "extended_l2=on", then=["write -P 0xAA 0 2048"]))
    # Zero clusters, also over allocated and compressed data, and discards.
    variant("zeroed.qcow2", converted("qcow2", then=["write -z 0 65536"]))
    variant("zeroed-unmapped.qcow2", converted("qcow2", then=["write -z -u 0 65536"]))
    variant("zeroed-v2.qcow2", converted("qcow2", "compat=0.10", then=["write -z 0 65536"]))
    variant("zeroed-zlib.qcow2", converted("qcow2", compressed=True, then=["write -z 0 65536"]))
    variant("zeroed-subcluster.qcow2",
            converted("qcow2", "extended_l2=on", then=["write -z 30720 2048"]))
    variant("zeroed-over-raw.qcow2", child("base.raw", "raw", then=["write -z 0 65536"]))
    variant("discarded.qcow2", converted("qcow2", then=["discard 0 65536"]))
    variant("discarded-v2.qcow2", converted("qcow2", "compat=0.10", then=["discard 0 65536"]))
    variant("discarded-over-raw.qcow2",
            child("base.raw", "raw", then=["write -P 0x55 0 65536", "discard 0 65536"]))
    rows += [["qemu", "qcow/" + n, "qcow/" + n + ".qemu"] for n in variants]

    # Cut short at every length: an error, or the record itself.
    os.makedirs("cut", exist_ok=True)
    for name, fmt, options, compressed in (
            ("cut-512.qcow2", "qcow2", ["cluster_size=512"], False),
            ("cut-zlib.qcow2", "qcow2", ["cluster_size=512"], True),
            ("cut-zstd.qcow2", "qcow2", ["cluster_size=512", "compression_type=zstd"], True),
            ("cut-subclusters.qcow2", "qcow2", ["cluster_size=16k", "extended_l2=on"], False),
            ("cut-v1.qcow", "qcow", [], False),
            ("cut-v1-zlib.qcow", "qcow", [], True)):
        whole = name
        convert("small.raw", whole, fmt, *options, compressed=compressed)
        assert qemu_reads(whole) == record, name
        length = os.path.getsize(whole)
        # Coarsely through the tables, finely through the data at the end.
        lengths = set(range(0, length, max(97, length // 40)))
        lengths |= set(range(max(0, length - 3 * SECTOR), length, 61)) | {length - 1}
        for n in sorted(lengths):
            cut = "cut/%d-%s" % (n, name)
            shutil.copyfile(whole, cut)
            os.truncate(cut, n)
            rows.append(["cut", "qcow/" + cut, fmt])

    # Refused, each in words of its own.
    refused = []

    def refuse(name, words, build):
        build(name)
        refused.append([name, words])

    # The reproducer of a qcow2 cut inside the data of sectors 62 and 63.
    def reproducer(path):
        convert("small.raw", path, "qcow2", "cluster_size=512")
        os.truncate(path, 5700)
    refuse("cut-in-data.qcow2", "cut short", reproducer)
    secret = ["--object", "secret,id=key,data=vandrelle"]
    luks = ["encrypt.format=luks", "encrypt.iter-time=10"]
    for name, fmt, options, words in (
            ("aes.qcow", "qcow", ["encrypt.format=aes"], "encrypted (AES, qcow's own)"),
            ("aes.qcow2", "qcow2", ["encrypt.format=aes"], "encrypted (AES, qcow2's own)"),
            ("luks.qcow2", "qcow2", luks, "encrypted (LUKS)")):
        def encrypted(path, fmt=fmt, options=options):
            args = ["qemu-img", "convert", "-q"] + secret + ["-f", "raw", "-O", fmt]
            for o in options + ["encrypt.key-secret=key"]:
                args += ["-o", o]
            keyed(*args, "small.raw", path)
        refuse(name, words, encrypted)

    def copy_of(variant_name, then):
        def build(path):
            shutil.copyfile(variant_name, path)
            then(path)
        return build

    def mark_corrupt(path):
        patch(path, INCOMPATIBLE, struct.pack(">Q", be64(path, INCOMPATIBLE) | 2))
    refuse("corrupt.qcow2", "marked it corrupt", copy_of("cluster-64k.qcow2", mark_corrupt))

    def future_features(path):
        # Bit 5 named in the image's own table (over its last entry), bit 9 not.
        patch(path, INCOMPATIBLE, struct.pack(">Q", be64(path, INCOMPATIBLE) | 1 << 5 | 1 << 9))
        for at, kind, length in extensions(path):
            if kind == EXT_FEATURE_NAMES:
                patch(path, at + length - 48, bytes([0, 5]) + b"time travel".ljust(46, b"\0"))
    refuse("future.qcow2", "incompatible bit 5 ('time travel'), bit 9",
           copy_of("cluster-64k.qcow2", future_features))
    refuse("compression-2.qcow2", "compression type 2",
           copy_of("zstd-64k.qcow2", lambda p: patch(p, COMPRESSION_TYPE, b"\2")))
    refuse("mislabelled-backing.qcow2", "records it as raw", child("base.qcow2", "raw"))
    # Backing files told as a SOURCE is: 1,024 bytes that begin as a qcow2
    # are no small raw disk, a format refused by name is refused under a
    # child too, and so is a file system that libmagic names.
    shutil.copyfile("cluster-512.qcow2", "head.qcow2")
    os.truncate("head.qcow2", 1024)
    refuse("over-head-unrecorded.qcow2", "its backing file 'head.qcow2': its L1 table",
           unrecorded("head.qcow2", "qcow2"))
    convert("small.raw", "base.qed", "qed")
    refuse("over-qed.qcow2", "is a QED image (QEMU enhanced disk); only raw, qcow2",
           child("base.qed", "raw"))
    with open("ext4.img", "wb") as f:
        f.truncate(4 * 1024 * 1024)
    run("mke2fs", "-q", "-F", "-t", "ext4", "ext4.img")
    refuse("over-ext4.qcow2", "ext4 filesystem data (so libmagic says), not a disk image",
           child("ext4.img", "raw"))

    def contradicting_bitmap(path):
        entry = l2_entry_offset(path, RECORD_OFFSET, entry_bytes=16)
        bitmap = be64(path, entry + 8)
        patch(path, entry + 8, struct.pack(">Q", bitmap | (bitmap & 0xFFFFFFFF) << 32))
    refuse("bitmap-contradicts.qcow2", "contradicts itself",
           copy_of("subclusters-16k.qcow2", contradicting_bitmap))
    refuse("cluster-gives-more.qcow2", "more than a cluster",
           copy_of("zlib-512.qcow2", lambda p: recompress(p, record)))
    refuse("cluster-gives-less.qcow2", "less than a cluster",
           copy_of("zlib-512.qcow2", lambda p: recompress(p, record[:256])))
    refuse("zstd-cluster-gives-more.qcow2", "more than a cluster",
           copy_of("zstd-512.qcow2", lambda p: recompress(p, record, "zstd")))
    refuse("zstd-cluster-gives-less.qcow2", "less than a cluster",
           copy_of("zstd-512.qcow2", lambda p: recompress(p, record[:256], "zstd")))
    refuse("data-file-missing.qcow2", "data file 'gone.data' cannot be opened",
           converted("qcow2", "data_file=gone.data"))
    os.remove("gone.data")
    rows += [["refused", "qcow/" + n, w] for n, w in refused]
    return rows
