#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compressed raw images at and just over the memory their decompressor may take.

make(out, raw, record) makes them in OUT/bounds/ from RAW (a raw image with
RECORD, the two sectors, at byte 31,232) and returns manifest rows:
  ["good", FILE, FORMAT]       reads as RAW's record, and no header in the
                               whole stream asks for more than the bounds
  ["unreached", FILE, FORMAT]  reads as RAW's record: a header that asks for
                               more lies where the decompressor never gets
  ["refused", FILE, WORDS]     an error line that says WORDS
Files are named relative to OUT. Made by xz, lzip and zstd at the bounds (an
LZMA dictionary of 64 MiB, a zstd window of 128 MiB) and one step over them;
in many blocks, streams, members and frames; and from those by a few changed
bytes: a header asking for gigabytes after a first block, stream or member
that does not reach sector 63, and the fuzzer's lzma header.

Usage: bound_fixtures.py OUTDIR RECORD [--quick]   (as make_fixtures.py;
--quick leaves out the two lzip streams, which take 64 MiB of image to make)
"""

import os
import struct
import subprocess
import sys
import zlib

SECTOR = 512
RECORD_OFFSET = 61 * SECTOR
MIB = 1024 * 1024


def compressed(args, data):
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def reads_back(args, stream, want):
    """The compressor itself decompresses `stream` to `want`."""
    got = subprocess.run(args, input=stream, capture_output=True, check=True).stdout
    assert got == want, "%s does not read its own stream back" % args[0]


def image(record, size):
    disk = bytearray(size)
    disk[RECORD_OFFSET:RECORD_OFFSET + len(record)] = record
    return bytes(disk)


def xz_blocks(path):
    """Each block of the xz file: its offset in the file, its header's length
    and whether the header gives the block's sizes, as xz --list tells them."""
    listing = subprocess.run(["xz", "--robot", "--list", "-vv", path], capture_output=True,
                             check=True, text=True).stdout
    blocks = []
    for line in listing.splitlines():
        cols = line.split("\t")
        if cols[0] == "block":
            blocks.append((int(cols[4]), int(cols[11]), cols[12] != "--"))
    return blocks


def with_lzma2_dictionary(stream, at, length, code):
    """The block header at `at` asking for LZMA2 dictionary `code` (40: 4 GiB),
    its CRC32 made again."""
    header = bytearray(stream[at:at + length])
    props = header.index(b"\x21\x01", 2) + 2
    header[props] = code
    header[-4:] = struct.pack("<I", zlib.crc32(bytes(header[:-4])))
    return stream[:at] + bytes(header) + stream[at + length:]


def with_lzip_dictionary(member, code):
    """An lzip member whose header asks for dictionary `code` (0x1D: 512 MiB);
    its data, made with a smaller one, decodes the same in a larger."""
    return member[:5] + bytes([code]) + member[6:]


def make(out, raw, record, quick=False):
    folder = os.path.join(out, "bounds")
    os.makedirs(folder, exist_ok=True)
    with open(raw, "rb") as f:
        disk = f.read()
    rows = []

    def write(name, data, kind, value):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        rows.append([kind, "bounds/" + name, value])

    def dictionary(mib):
        return "it needs a %d MiB dictionary to decompress, more than the 64 MiB" % mib

    def window(mib):
        return "it needs a %d MiB window to decompress, more than the 128 MiB" % mib

    # The tools at each bound and a step over it. xz and zstd take the
    # dictionary or window asked for, or the next they can write; lzip makes
    # it no larger than its input, which must be larger than the bound.
    for name, args, kind, value in (
            ("dict-64m.xz", ["xz", "--lzma2=dict=64MiB"], "good", "raw+xz"),
            ("dict-96m.xz", ["xz", "--lzma2=dict=65MiB"], "refused", dictionary(96)),
            ("dict-64m.lzma", ["xz", "--format=lzma", "--lzma1=dict=64MiB"], "good", "raw+lzma"),
            ("dict-96m.lzma", ["xz", "--format=lzma", "--lzma1=dict=65MiB"], "refused",
             dictionary(96)),
            ("window-128m.zst", ["zstd", "-q", "--long=27"], "good", "raw+zst"),
            ("window-256m.zst", ["zstd", "-q", "--long=28"], "refused", window(256)),
            ("window-2g.zst", ["zstd", "-q", "--long=31"], "refused",
             window(2048) + " this program allows: decompress it first with "
             "zstd -d --memory=2048MB")):
        stream = compressed(args + ["-c"], disk)
        memory = ["--memory=2048MB"] if args[0] == "zstd" else []
        reads_back([args[0], "-d", "-c"] + memory, stream, disk)
        write(name, stream, kind, value)
    if not quick:
        big = image(record, 65 * MIB)
        for name, dict_size, kind, value in (
                ("dict-64m.lz", "64MiB", "good", "raw+lz"),
                ("dict-72m.lz", "65MiB", "refused", dictionary(72) + " this program allows: "
                 "decompress it first with lzip -d")):
            stream = compressed(["lzip", "-0", "-s" + dict_size, "-c"], big)
            reads_back(["lzip", "-d", "-c"], stream, big)
            write(name, stream, kind, value)

    # A frame of one segment has no window of its own: its whole content is.
    for name, size, log, kind, value in (
            ("single-128m.zst", 128 * MIB, 27, "good", "raw+zst"),
            ("single-129m.zst", 128 * MIB + 4096, 28, "refused", window(129))):
        stream = compressed(["zstd", "-q", "-1", "--zstd=wlog=%d" % log,
                             "--stream-size=%d" % size, "-c"], image(record, size))
        assert stream[4] & 0x20, "zstd no longer writes one segment"
        write(name, stream, kind, value)

    # The window after a skippable frame, as pzstd begins its streams.
    skippable = struct.pack("<II", 0x184D2A50, 4) + struct.pack("<I", 0)
    with open(os.path.join(folder, "window-256m.zst"), "rb") as f:
        write("skipped-256m.zst", skippable + f.read(), "refused", window(256))

    # Streams of many parts, every part within the bounds: xz blocks with and
    # without their sizes, with each check, behind a filter, streams with
    # padding between them; lzip members, zstd frames.
    cuts = [0, 1024, SECTOR * 70, MIB, len(disk)]  # sector 63 in the second part
    parts = [disk[a:b] for a, b in zip(cuts, cuts[1:])]
    for name, args in (("blocks.xz", ["xz", "-T1", "--block-size=64KiB"]),
                       ("sized-blocks.xz", ["xz", "-T2", "--block-size=64KiB"]),
                       ("sha256.xz", ["xz", "-T1", "--block-size=1MiB", "-C", "sha256"]),
                       ("crc32.xz", ["xz", "-T1", "--block-size=1MiB", "-C", "crc32"]),
                       ("unchecked.xz", ["xz", "-T1", "--block-size=1MiB", "-C", "none"]),
                       ("x86.xz", ["xz", "--x86", "--lzma2=preset=6"])):
        stream = compressed(args + ["-c"], disk)
        reads_back(["xz", "-d", "-c"], stream, disk)
        write(name, stream, "good", "raw+xz")
    for name, fmt, tool in (("padded.xz", "raw+xz", ["xz"]), ("members.lz", "raw+lz", ["lzip"]),
                            ("frames.zst", "raw+zst", ["zstd", "-q"])):
        # xz streams may have padding of zeros between them, four bytes at a time.
        pad = bytes(8) if tool == ["xz"] else b""
        stream = b"".join(compressed(tool + ["-c"], part) + pad for part in parts)
        reads_back(tool + ["-d", "-c"], stream, disk)
        write(name, stream, "good", fmt)

    # The fuzzer's file: 1,024 bytes, an lzma header asking for 2 GiB: refused,
    # with the size it asks for.
    fuzzed = bytearray(1024)
    fuzzed[1:5] = struct.pack("<I", 0x80000000)
    fuzzed[58:62] = b"\x9f\x9fAA"
    write("fuzzed-2g.lzma", bytes(fuzzed), "refused", "2048 MiB")

    # Past a first part that gives less than sector 63: a second xz stream, a
    # second block with and without its sizes (xz -T2 writes them), a second
    # lzip member. Past a first part that gives sector 63 and more, the
    # decompressor never reaches them, and the image reads.
    head, rest = disk[:1024], disk[1024:]
    write("second-stream.xz", compressed(["xz", "-c"], head) +
          compressed(["xz", "--lzma2=dict=65MiB", "-c"], rest), "refused", dictionary(96))
    write("unreached.xz", compressed(["xz", "-c"], disk[:MIB]) +
          compressed(["xz", "--lzma2=dict=65MiB", "-c"], disk[MIB:]), "unreached", "raw+xz")
    for name, threads, sized in (("second-block.xz", "-T1", False),
                                 ("second-sized-block.xz", "-T2", True)):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(compressed(["xz", threads, "--block-size=1KiB", "-c"], disk[:MIB]))
        blocks = xz_blocks(path)
        assert blocks[1][2] == sized, "xz %s no longer writes the sizes so" % threads
        with open(path, "rb") as f:
            stream = with_lzma2_dictionary(f.read(), blocks[1][0], blocks[1][1], 40)
        write(name, stream, "refused", dictionary(4096))
    member = with_lzip_dictionary(compressed(["lzip", "-c"], rest), 0x1D)
    write("second-member.lz", compressed(["lzip", "-c"], head) + member, "refused",
          dictionary(512))
    write("unreached.lz", compressed(["lzip", "-c"], disk[:MIB]) +
          with_lzip_dictionary(compressed(["lzip", "-c"], disk[MIB:]), 0x1D), "unreached",
          "raw+lz")
    return rows


def main():
    out, record_file = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(record_file, "rb") as f:
        record = f.read()
    raw = os.path.join(out, "raw.img")
    with open(raw, "wb") as f:
        f.write(image(record, 3 * MIB))
    rows = make(out, raw, record, quick="--quick" in sys.argv[3:])
    with open(os.path.join(out, "manifest.txt"), "w") as f:
        for kind, file, value in rows:
            f.write("%s\t%s\t%s\n" % (kind, file, value))


if __name__ == "__main__":
    main()
