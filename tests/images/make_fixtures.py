#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the container fixtures from one raw image, with the tools people make them with.

Usage: make_fixtures.py OUTDIR RECORD

RECORD is a two-sector dump (sector 62, then 63). OUTDIR gets raw.img (3 MiB,
the record at byte offsets 31,232 and 31,744) and, made from it by qemu-img,
ewfacquire and the compressors, every container the readers take; damaged/
holds a damaged copy of each, refused/ the images that are refused on purpose,
archives/ the archives make_archives.py makes (with a manifest of its own).
OUTDIR/manifest.txt lists the others, a line each, tab-separated:
  good     FILE  FORMAT   decodes to raw.img's record
  absent   FILE  FORMAT   decodes, in that format, to a disk without a record
  damaged  FILE  FORMAT   is one error line
  refused  FILE  WORDS    is an error line that says WORDS
Files are named relative to OUTDIR.
"""

import os
import shutil
import struct
import subprocess
import sys

import make_archives

SECTOR = 512
RECORD_OFFSET = 61 * SECTOR  # 31,232: CHS sector 62 of a 63-sector track
RAW_SIZE = 3 * 1024 * 1024   # three 1 MiB E01 segments and a bit


def run(*args, **kw):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, **kw)


def qemu(src, dst, fmt, *options, src_fmt="raw"):
    args = ["qemu-img", "convert", "-q", "-f", src_fmt, "-O", fmt]
    for o in options:
        args += ["-o", o]
    run(*args, src, dst)


def child(dst, fmt, backing, *options):
    args = ["qemu-img", "create", "-q", "-f", fmt, "-b", backing, "-F", fmt]
    for o in options:
        args += ["-o", o]
    run(*args, dst)


def patch(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def read(path, offset, size):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(size)


def truncate(path, size):
    os.truncate(path, size)


def compress(tool, src, dst):
    with open(src, "rb") as s, open(dst, "wb") as d:
        subprocess.run([tool, "-c"], stdin=s, stdout=d, check=True)


def piped(args, src, dst):
    with open(src, "rb") as s, open(dst, "wb") as d:
        subprocess.run(args, stdin=s, stdout=d, check=True)


def decompresses_to(args, path, raw, want=None):
    """The compressor itself reads `path` back to the bytes of the file `raw`
    (or to `want`)."""
    with open(path, "rb") as f:
        got = subprocess.run(args, stdin=f, capture_output=True, check=True).stdout
    if want is None:
        with open(raw, "rb") as f:
            want = f.read()
    assert got == want, "%s does not read %s back to %s" % (args[0], path, raw)


def copy(out, name, into="damaged"):
    dst = os.path.join(out, into, os.path.basename(name))
    shutil.copyfile(os.path.join(out, name), dst)
    return dst


def main():
    out, record = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for sub in ("bases", "damaged", "refused"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    os.chdir(out)
    with open(record, "rb") as f:
        sectors = f.read()
    assert len(sectors) == 2 * SECTOR
    raw = bytearray(RAW_SIZE)
    raw[RECORD_OFFSET:RECORD_OFFSET + 2 * SECTOR] = sectors
    with open("raw.img", "wb") as f:
        f.write(raw)

    good = [["raw.img", "raw"]]

    def make(name, fmt, *options, src="raw.img"):
        qemu(src, name, fmt, *options)

    make("fixed.vhd", "vpc", "subformat=fixed")
    make("dynamic.vhd", "vpc", "subformat=dynamic")
    make("disk.vhdx", "vhdx")
    good += [["fixed.vhd", "vhd"], ["dynamic.vhd", "vhd"], ["disk.vhdx", "vhdx"]]

    make("sparse.vmdk", "vmdk", "subformat=monolithicSparse")
    make("stream.vmdk", "vmdk", "subformat=streamOptimized")
    make("flat.vmdk", "vmdk", "subformat=monolithicFlat")
    # Split extents: a disk over 4 GiB makes three of them.
    shutil.copyfile("raw.img", "big.raw")
    truncate("big.raw", 4400 * 1024 * 1024)
    make("split.vmdk", "vmdk", "subformat=twoGbMaxExtentSparse", src="big.raw")
    os.remove("big.raw")
    make("base.vmdk", "vmdk", "subformat=monolithicSparse")
    child("child.vmdk", "vmdk", "base.vmdk")
    good += [[n, "vmdk"] for n in ("sparse.vmdk", "stream.vmdk", "flat.vmdk", "split.vmdk",
                                   "child.vmdk")]

    make("v1.qcow", "qcow")
    make("v2.qcow2", "qcow2", "compat=0.10")
    make("v3.qcow2", "qcow2", "compat=1.1")
    run("qemu-img", "convert", "-q", "-c", "-f", "raw", "-O", "qcow2", "-o", "compat=0.10",
        "raw.img", "v2c.qcow2")
    run("qemu-img", "convert", "-q", "-c", "-f", "raw", "-O", "qcow2", "-o", "compat=1.1",
        "raw.img", "v3c.qcow2")
    # The backing file in a folder below the child's, named relative to it.
    make("bases/base.qcow2", "qcow2")
    child("child.qcow2", "qcow2", "bases/base.qcow2")
    good += [["v1.qcow", "qcow"]]
    good += [[n, "qcow2"] for n in ("v2.qcow2", "v3.qcow2", "v2c.qcow2", "v3c.qcow2",
                                    "child.qcow2")]

    make("static.vdi", "vdi", "static=on")
    make("dynamic.vdi", "vdi")
    good += [["static.vdi", "vdi"], ["dynamic.vdi", "vdi"]]

    run("ewfacquire", "-u", "-q", "-S", "1MiB", "-t", "disk", "raw.img")
    assert os.path.exists("disk.E02"), "the E01 was meant to have several segments"
    good += [["disk.E01", "e01"]]

    for tool, ext in (("gzip", "gz"), ("xz", "xz"), ("zstd", "zst"), ("bzip2", "bz2")):
        compress(tool, "raw.img", "raw.img." + ext)
        good += [["raw.img." + ext, "raw+" + ext]]
    # Each read back by its own tool first: the record compared is the one it gives.
    streams = (
        ("pzstd.zst", "raw+zst", ["pzstd", "-q", "-c"], ["pzstd", "-q", "-d", "-c"]),
        ("raw.img.lz4", "raw+lz4", ["lz4", "-q", "-c"], ["lz4", "-q", "-d", "-c"]),
        ("legacy.lz4", "raw+lz4", ["lz4", "-q", "-l", "-c"], ["lz4", "-q", "-d", "-c"]),
        ("raw.img.lz", "raw+lz", ["lzip", "-c"], ["lzip", "-d", "-c"]),
        ("raw.img.lzma", "raw+lzma", ["xz", "--format=lzma", "-c"], ["xz", "-d", "-c"]),
        ("raw.img.Z", "raw+Z", ["compress", "-c"], ["compress", "-d", "-c"]),
    )
    for name, fmt, make_it, read_it in streams:
        piped(make_it, "raw.img", name)
        decompresses_to(read_it, name, "raw.img")
        good += [[name, fmt]]
    with open("pzstd.zst", "rb") as f:
        assert f.read(4) == b"\x50\x2a\x4d\x18", "pzstd no longer starts with a skippable frame"

    # qemu-img's empty VDI of up to 128 MiB is 1,024 bytes, a dump's size.
    run("qemu-img", "create", "-q", "-f", "vdi", "empty.vdi", "64M")
    assert os.path.getsize("empty.vdi") == 1024
    absent = [["empty.vdi", "vdi"]]
    good += [[dump_sized_gzip(sectors), "raw+gz"]]

    # --- a damaged copy of each ------------------------------------------------
    damaged = []

    def broken(name, fmt, damage):
        path = copy(out, name)
        damage(path)
        damaged.append([os.path.relpath(path, out), fmt])

    def flip(offset_from_end):
        return lambda p: patch(p, os.path.getsize(p) - offset_from_end,
                               bytes([read(p, os.path.getsize(p) - offset_from_end, 1)[0] ^ 0xFF]))

    broken("fixed.vhd", "vhd", flip(SECTOR - 67))  # a byte of the footer's checksum

    def vhd_bat_past_end(p):
        table = struct.unpack(">Q", read(p, 512 + 16, 8))[0]
        patch(p, table, struct.pack(">I", 0x00FFFFF0))
    broken("dynamic.vhd", "vhd", vhd_bat_past_end)
    broken("disk.vhdx", "vhdx", lambda p: truncate(p, 300000))
    for name in ("sparse.vmdk", "stream.vmdk"):
        broken(name, "vmdk", lambda p: truncate(p, 20000))

    def flat_cut(p):
        shutil.copyfile("flat-flat.vmdk", os.path.join(out, "damaged", "flat-flat.vmdk"))
        truncate(os.path.join(out, "damaged", "flat-flat.vmdk"), 4096)
    broken("flat.vmdk", "vmdk", flat_cut)

    def split_cut(p):
        for n in ("split-s001.vmdk", "split-s002.vmdk", "split-s003.vmdk"):
            shutil.copyfile(n, os.path.join(out, "damaged", n))
        truncate(os.path.join(out, "damaged", "split-s001.vmdk"), 1024)
    broken("split.vmdk", "vmdk", split_cut)
    broken("child.vmdk", "vmdk", lambda p: None)  # without its parent beside it

    def l1_past_end(p):
        l1 = struct.unpack(">Q", read(p, 40, 8))[0]
        patch(p, l1, struct.pack(">Q", 0x8000000000000000 | 0x7FFF0000))
    for name in ("v2.qcow2", "v3.qcow2", "v2c.qcow2", "v3c.qcow2"):
        broken(name, "qcow2", l1_past_end)
    broken("v1.qcow", "qcow", lambda p: truncate(p, 64))
    broken("child.qcow2", "qcow2", lambda p: None)  # without its backing file

    broken("static.vdi", "vdi", lambda p: patch(p, 0x178, struct.pack("<I", 0)))

    def vdi_map_past_end(p):
        blocks = struct.unpack("<I", read(p, 0x154, 4))[0]
        patch(p, blocks, struct.pack("<I", 0x7FFFFFF0))
    broken("dynamic.vdi", "vdi", vdi_map_past_end)

    def e01_flip_record(p):
        with open(p, "rb") as f:
            data = f.read()
        at = data.find(sectors[:64])
        assert at >= 0, "ewfacquire stored the record compressed"
        patch(p, at, bytes([data[at] ^ 0xFF]))
        for n in ("disk.E02", "disk.E03", "disk.E04"):
            if os.path.exists(n):
                shutil.copyfile(n, os.path.join(out, "damaged", n))
    broken("disk.E01", "e01", e01_flip_record)
    for ext in ("gz", "xz", "zst", "bz2"):
        broken("raw.img." + ext, "raw+" + ext, lambda p: truncate(p, 24))
    for name, fmt, _, _ in streams:
        broken(name, fmt, lambda p: truncate(p, 24))

    # --- refused on purpose ------------------------------------------------------
    refused = []
    run("qemu-img", "convert", "-q", "-c", "-f", "raw", "-O", "qcow2", "-o",
        "compression_type=zstd", "raw.img", "refused/zstd.qcow2")
    refused.append(["refused/zstd.qcow2", "zstd"])
    qemu("raw.img", "refused/subclusters.qcow2", "qcow2", "extended_l2=on")
    refused.append(["refused/subclusters.qcow2", "extended L2"])
    child("refused/outside.qcow2", "qcow2", "../v2.qcow2")
    refused.append(["refused/outside.qcow2", "outside the image's folder"])
    run("qemu-img", "create", "-q", "-f", "qcow2", "refused/loop-b.qcow2", "3M")
    child("refused/loop-a.qcow2", "qcow2", "loop-b.qcow2")
    run("qemu-img", "rebase", "-q", "-u", "-b", "loop-a.qcow2", "-F", "qcow2",
        "refused/loop-b.qcow2")
    refused.append(["refused/loop-a.qcow2", "loops"])
    run("qemu-img", "create", "-q", "-f", "raw", "refused/plain.img", "3M")
    child_of_raw = ["qemu-img", "create", "-q", "-f", "qcow2", "-b", "plain.img", "-F", "raw"]
    run(*child_of_raw, "refused/raw-backed.qcow2")
    refused.append(["refused/raw-backed.qcow2", "is a raw image"])
    vhd = bytearray(read("dynamic.vhd", os.path.getsize("dynamic.vhd") - SECTOR, SECTOR))
    vhd[60:64] = struct.pack(">I", 4)  # differencing
    vhd[64:68] = b"\0\0\0\0"
    vhd[64:68] = struct.pack(">I", ~sum(vhd) & 0xFFFFFFFF)
    shutil.copyfile("dynamic.vhd", "refused/differencing.vhd")
    patch("refused/differencing.vhd", os.path.getsize("dynamic.vhd") - SECTOR, bytes(vhd))
    refused.append(["refused/differencing.vhd", "differencing"])
    compress("gzip", "sparse.vmdk", "refused/sparse.vmdk.gz")
    refused.append(["refused/sparse.vmdk.gz", "holds a VMDK image"])

    refused += refused_by_name(out)

    with open("manifest.txt", "w") as f:
        for kind, rows in (("good", good), ("absent", absent), ("damaged", damaged),
                           ("refused", refused)):
            for file, value in rows:
                f.write("%s\t%s\t%s\n" % (kind, file, value))
    make_archives.main(os.getcwd(), record)


def dump_sized_gzip(sectors):
    """A gzip of a raw image that is exactly 1,024 bytes, a dump's size: the
    image made just large enough, and the name gzip stores in the stream just
    long enough."""
    for size in range(32 * 1024, 4 * 1024 * 1024, 4096):
        raw = bytearray(size)
        raw[RECORD_OFFSET:RECORD_OFFSET + 2 * SECTOR] = sectors
        with open("sized.img", "wb") as f:
            f.write(raw)
        bare = subprocess.run(["gzip", "-9", "-n", "-c", "sized.img"], capture_output=True,
                              check=True).stdout
        room = 1024 - len(bare) - 1  # the name and its NUL
        if 8 <= room <= 250:
            name = "d" * (room - 4) + ".img"
            os.rename("sized.img", name)
            with open("dump-sized.gz", "wb") as d:
                subprocess.run(["gzip", "-9", "-N", "-c", name], stdout=d, check=True)
            os.remove(name)
            assert os.path.getsize("dump-sized.gz") == 1024
            decompresses_to(["gzip", "-d", "-c"], "dump-sized.gz", None, bytes(raw))
            return "dump-sized.gz"
    raise AssertionError("no raw image gzips to 1,024 bytes")


def refused_by_name(out):
    """The formats that are known and not read, made by their tools, and the
    damage that must be named: each an error line with these words."""
    rows = []

    def refuse(name, words):
        rows.append(["refused/" + name, words])

    def dst(name):
        return os.path.join("refused", name)

    # Streams in streams, and streams cut short.
    piped(["gzip", "-c"], "raw.img.gz", dst("nested.gz"))
    refuse("nested.gz", "raw+gz image: it holds a gzip stream, not a raw image")
    piped(["compress", "-c", "-f"], "raw.img.Z", dst("nested.Z"))
    refuse("nested.Z", "raw+Z image: it holds a compress (.Z) stream inside")
    for name, fmt in (("raw.img.lz4", "raw+lz4"), ("raw.img.lz", "raw+lz"),
                      ("raw.img.lzma", "raw+lzma"), ("raw.img.xz", "raw+xz")):
        shutil.copyfile(name, dst("cut-" + name))
        truncate(dst("cut-" + name), 40)
        refuse("cut-" + name, fmt + " image: the stream is truncated")
    piped(["lzop", "-c"], "raw.img", dst("raw.img.lzo"))
    refuse("raw.img.lzo", "an lzop stream, which is not read")

    # Archives that are not looked into (make_archives.py makes those that are).
    for fmt, name in (("bin", "disk.cpio"), ("newc", "newc.cpio")):
        subprocess.run(["cpio", "-o", "--quiet", "-H", fmt, "-O", dst(name)], input=b"raw.img\n",
                       check=True)
        refuse(name, "a cpio archive, not a disk image")
    run("ar", "rc", dst("disk.a"), "raw.img")
    refuse("disk.a", "an ar archive, not a disk image")

    # Disk formats qemu-img and bximage write that are not read.
    qemu("raw.img", dst("disk.qed"), "qed")
    refuse("disk.qed", "a QED image (QEMU enhanced disk), which is not read")
    qemu("raw.img", dst("disk.hdd"), "parallels")
    refuse("disk.hdd", "a Parallels disk image, which is not read")
    run("qemu-img", "create", "-q", "-f", "luks", "--object", "secret,id=key,data=vandrelle",
        "-o", "key-secret=key", dst("disk.luks"), "3M")
    refuse("disk.luks", "a LUKS encrypted volume, which is not read")
    run("bximage", "-q", "-func=create", "-hd=10M", "-imgmode=growing", dst("growing.bochs"))
    refuse("growing.bochs", "a Bochs disk image, which is not read")

    # A file system: no signature of ours, and no boot signature, so libmagic names it.
    with open(dst("ext4.img"), "wb") as f:
        f.truncate(4 * 1024 * 1024)
    run("mke2fs", "-q", "-F", "-t", "ext4", dst("ext4.img"))
    refuse("ext4.img", "ext4 filesystem data (so libmagic says), not a disk image")

    # E01 sets with a segment gone: one in the middle, the last.
    for folder, gone, words in (("e01-gap", "disk.E02", "its segment 'disk.E02' is missing"),
                                ("e01-end", "disk.E04", "its segment 'disk.E04' is missing")):
        os.makedirs(dst(folder))
        for n in ("disk.E01", "disk.E02", "disk.E03", "disk.E04"):
            if n != gone:
                shutil.copyfile(n, os.path.join(dst(folder), n))
        refuse(folder + "/disk.E01", words)

    # A VMDK descriptor padded with blank lines past any real one's size.
    with open("flat.vmdk", "rb") as f:
        text = f.read().rstrip(b" \0")
    at = text.index(b"# The Disk Data Base")
    with open(dst("padded.vmdk"), "wb") as f:
        f.write(text[:at] + b"\n" * (5 * 1024 * 1024) + text[at:])
    shutil.copyfile("flat-flat.vmdk", dst("flat-flat.vmdk"))
    refuse("padded.vmdk", "its descriptor is larger than 4 MiB")
    return rows


if __name__ == "__main__":
    main()
