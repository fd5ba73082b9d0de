#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the archive fixtures with the tools people make them with.

Usage: make_archives.py OUTDIR RECORD   (make_fixtures.py calls it too)

RECORD is a two-sector dump (sector 62, then 63). OUTDIR/archives/ gets raw
images of three records made from it, the containers and files that go
into archives, and the archives: zip, 7z, tar in every format and under
every compressor, RAR 4 and 5 (written here: Debian has no program that
writes them). OUTDIR/archives/manifest.txt lists them, a line each,
tab-separated:
  entry    ARCHIVE  ENTRY  FORMAT  IMAGE   ARCHIVE holds the disk image ENTRY, read
                                           in FORMAT, which decodes as the raw image
                                           IMAGE does; an archive's entries are listed
                                           in its order
  refused  SOURCE   WORDS                  is one error line that says WORDS
Files are named relative to OUTDIR; ENTRY and WORDS are JSON strings in
UTF-8 (names hold controls too).
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

SECTOR = 512
RECORD_OFFSET = 61 * SECTOR
RAW_SIZE = 3 * 1024 * 1024

# Names as collections have them, and names that would drive a terminal.
UMLAUT = "Disketten/\u00dcberspielt.img"
KANA = "\u30c7\u30a3\u30b9\u30af.img"
ESCAPE = "evil\x1b[31m.img"
NEWLINE = "two\nlines.img"


def run(*args, **kw):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, **kw)


def piped(args, src, dst):
    with open(src, "rb") as s, open(dst, "wb") as d:
        subprocess.run(args, stdin=s, stdout=d, check=True)


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def raw_image(sectors, model, mbr=False):
    """A raw image of RAW_SIZE with the record whose model names `model`, and
    with `mbr` a partition table ending in the boot signature."""
    record = bytearray(sectors)
    record[:20] = model.encode().ljust(20, b"\0")
    image = bytearray(RAW_SIZE)
    image[RECORD_OFFSET:RECORD_OFFSET + 2 * SECTOR] = record
    if mbr:
        # One FAT16 partition from sector 63, as DOS's FDISK left them.
        image[446:462] = struct.pack("<BBBBBBBBII", 0x80, 1, 1, 0, 0x06, 15, 63, 10, 63,
                                     RAW_SIZE // SECTOR - 63)
        image[510:512] = b"\x55\xaa"
    return bytes(image)


# --- RAR 4 and 5, stored, as their published formats lay them out ---------------

def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def rar4(path, files):
    """A RAR 4 (2.9) archive of `files` (name, bytes), each stored, its name
    in the format's own Unicode encoding beside an ASCII stand-in."""
    def block(kind, flags, body, data=b""):
        head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
        return struct.pack("<H", crc(head) & 0xFFFF) + head + data

    out = b"Rar!\x1a\x07\x00"
    out += block(0x73, 0, b"\0" * 6)
    for name, data in files:
        ascii_name = name.encode("ascii", "replace")
        units = name.encode("utf-16-le")
        encoded = b"\0"  # the high byte the other codes refer to, unused here
        for i in range(0, len(units), 8):  # four characters a flag byte, each code 2
            chunk = units[i:i + 8]
            encoded += bytes([0xAA]) + chunk
        field = ascii_name + b"\0" + encoded if not name.isascii() else ascii_name
        flags = 0x8000 | (0x0200 if not name.isascii() else 0)
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, crc(data), 0x5A8E3C21, 20,
                           0x30, len(field), 0o100644) + field
        out += block(0x74, flags, body, data)
    out += block(0x7B, 0x4000, b"")
    write(path, out)


def vint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def rar5(path, files):
    """A RAR 5 archive of `files` (name, bytes), each stored."""
    def header(kind, flags, fields, data_size=None):
        body = vint(kind) + vint(flags | (0x0002 if data_size is not None else 0))
        if data_size is not None:
            body += vint(data_size)
        body += fields
        sized = vint(len(body)) + body
        return struct.pack("<I", crc(sized)) + sized

    out = b"Rar!\x1a\x07\x01\x00"
    out += header(1, 0, vint(0))
    for name, data in files:
        encoded = name.encode()
        fields = (vint(0x0004) + vint(len(data)) + vint(0o100644) + struct.pack("<I", crc(data)) +
                  vint(0) + vint(1) + vint(len(encoded)) + encoded)
        out += header(2, 0, fields, len(data)) + data
    out += header(5, 0, vint(0))
    write(path, out)


# --- the fixtures ------------------------------------------------------------------

def main(out, record):
    record = os.path.abspath(record)
    here = os.getcwd()
    base = os.path.join(out, "archives")
    os.makedirs(base, exist_ok=True)
    os.chdir(base)
    try:
        rows = make(record)
    finally:
        os.chdir(here)
    with open(os.path.join(base, "manifest.txt"), "w", encoding="utf-8") as f:
        for row in rows:
            if row[0] == "entry":
                kind, archive, name, fmt, image = row
                row = [kind, "archives/" + archive, json.dumps(name, ensure_ascii=False), fmt,
                       "archives/" + image]
            else:
                kind, source, words = row
                row = [kind, "archives/" + source, json.dumps(words, ensure_ascii=False)]
            f.write("\t".join(row) + "\n")


def make(record_path):
    with open(record_path, "rb") as f:
        sectors = f.read()
    assert len(sectors) == 2 * SECTOR
    images = {
        "raw.img": raw_image(sectors, "Vandrelle 4100 Tower"),
        "a.img": raw_image(sectors, "Vandrelle 4101 Tower"),
        "b.img": raw_image(sectors, "Vandrelle 4102 Desk", mbr=True),
        "c.img": raw_image(sectors, "Vandrelle 4103 Slim"),
    }
    for name, data in images.items():
        write(name, data)
    write("record.bin", sectors)
    # What software archives hold beside disk images: none of it decodes.
    text = b"".join(b"Line %05d of the notes that came with the disk.\n" % i for i in range(900))
    write("files/README.TXT", text[:40000])
    write("files/NOTES.TXT", text[:32768])  # text of whole sectors
    write("files/LICENSE", text[:1024])    # text of a dump's size
    write("files/BIOS.ROM", bytes((i * 131 + (i >> 9) * 7) & 0xFF for i in range(65536)))
    write("files/SETUP.EXE", b"MZ\x90\x00\x03" + bytes(range(256)) * 192)
    others = ["README.TXT", "NOTES.TXT", "LICENSE", "BIOS.ROM", "SETUP.EXE"]

    rows = []

    def entry(archive, name, fmt="raw", image="raw.img"):
        rows.append(["entry", archive, name, fmt, image])

    def refused(source, words):
        rows.append(["refused", source, words])

    # zip and 7z, of one image and of three among other files.
    run("zip", "-q", "one.zip", "raw.img")
    entry("one.zip", "raw.img")
    tree = {"Win311/disk.img": "a.img", "DOS622/disk.img": "b.img", "games/c.img": "c.img"}
    for name, image in tree.items():
        os.makedirs(os.path.dirname(name), exist_ok=True)
        shutil.copyfile(image, name)
    for other in others:
        shutil.copyfile("files/" + other, other)
    members = ["README.TXT", "Win311/disk.img", "NOTES.TXT", "DOS622/disk.img", "BIOS.ROM",
               "LICENSE", "SETUP.EXE", "games/c.img"]
    run("zip", "-q", "three.zip", *members)
    run("7z", "a", "-bd", "-bso0", "three.7z", *members)  # solid, as 7z makes them
    for archive in ("three.zip", "three.7z"):
        for name, image in tree.items():
            entry(archive, name, "raw", image)
    run("7z", "a", "-bd", "-bso0", "disk.7z", "raw.img")
    entry("disk.7z", "raw.img")

    # tar in each of its formats, a sparse image kept sparse, names after "./".
    for fmt in ("gnu", "ustar", "pax", "v7"):
        run("tar", "--format=" + fmt, "-cf", fmt + ".tar", "raw.img")
        entry(fmt + ".tar", "raw.img")
    with open("sparse.img", "wb") as f:
        f.truncate(64 * 1024 * 1024)
        f.seek(RECORD_OFFSET)
        f.write(sectors)
    run("tar", "-S", "-cf", "sparse.tar", "sparse.img")
    assert os.path.getsize("sparse.tar") < 64 * 1024, "tar -S stored the holes"
    entry("sparse.tar", "sparse.img")
    # Only regular files are images: a hard link and a symbolic link to one are not.
    os.makedirs("links", exist_ok=True)
    shutil.copyfile("raw.img", "links/raw.img")
    os.link("links/raw.img", "links/hard.img")
    os.symlink("raw.img", "links/soft.img")
    run("tar", "-cf", "links.tar", "-C", "links", "raw.img", "hard.img", "soft.img")
    entry("links.tar", "raw.img")
    os.makedirs("dotted", exist_ok=True)
    shutil.copyfile("raw.img", "dotted/raw.img")
    run("tar", "-cf", "dotted.tar", "-C", "dotted", ".")
    entry("dotted.tar", "./raw.img")
    # Under each compressor that reads raw images.
    for tool, ext in (("gzip", "gz"), ("xz", "xz"), ("zstd -q", "zst"), ("bzip2", "bz2"),
                      ("lz4 -q", "lz4"), ("lzip", "lz"), ("xz --format=lzma", "lzma"),
                      ("compress", "Z")):
        run("tar", "-cf", "plain.tar", "raw.img")
        piped(tool.split() + ["-c"], "plain.tar", "disk.tar." + ext)
        entry("disk.tar." + ext, "raw.img")
    os.remove("plain.tar")

    # Containers, a compressed raw image and a dump, in archives.
    run("qemu-img", "convert", "-q", "-f", "raw", "-O", "vpc", "raw.img", "disk.vhd")
    run("zip", "-q", "vhd.zip", "disk.vhd")
    entry("vhd.zip", "disk.vhd", "vhd")
    run("qemu-img", "convert", "-q", "-f", "raw", "-O", "qcow2", "raw.img", "disk.qcow2")
    run("7z", "a", "-bd", "-bso0", "qcow2.7z", "disk.qcow2")
    entry("qcow2.7z", "disk.qcow2", "qcow2")
    run("qemu-img", "convert", "-q", "-f", "raw", "-O", "vmdk", "raw.img", "disk.vmdk")
    run("tar", "-czf", "vmdk.tar.gz", "disk.vmdk")
    entry("vmdk.tar.gz", "disk.vmdk", "vmdk")
    run("qemu-img", "convert", "-q", "-f", "raw", "-O", "vdi", "raw.img", "disk.vdi")
    run("zip", "-q", "vdi.zip", "disk.vdi")
    entry("vdi.zip", "disk.vdi", "vdi")
    run("ewfacquire", "-u", "-q", "-t", "disk", "raw.img")
    run("zip", "-q", "e01.zip", "disk.E01")
    entry("e01.zip", "disk.E01", "e01")
    piped(["gzip", "-c"], "raw.img", "raw.img.gz")
    run("zip", "-q", "gz.zip", "raw.img.gz", "README.TXT")
    entry("gz.zip", "raw.img.gz", "raw+gz")
    run("zip", "-q", "dump.zip", "record.bin", "LICENSE")
    entry("dump.zip", "record.bin", "dump")

    # Names in other scripts, and names with controls in them.
    for name in (UMLAUT, KANA, ESCAPE, NEWLINE):
        os.makedirs(os.path.dirname(name) or ".", exist_ok=True)
        shutil.copyfile("raw.img", name)
    names = [UMLAUT, KANA, ESCAPE, NEWLINE]
    env = dict(os.environ, LC_ALL="C.UTF-8")
    subprocess.run(["zip", "-q", "names.zip"] + names, check=True, env=env)
    subprocess.run(["7z", "a", "-bd", "-bso0", "names.7z"] + names, check=True, env=env)
    run("tar", "-cf", "names.tar", *names)
    for archive in ("names.zip", "names.7z", "names.tar"):
        for name in names:
            entry(archive, name)

    # RAR 4 and 5, stored.
    rar_files = [("raw.img", images["raw.img"]), (UMLAUT, images["a.img"])]
    rar4("disk4.rar", rar_files)
    rar5("disk5.rar", rar_files)
    for archive in ("disk4.rar", "disk5.rar"):
        entry(archive, "raw.img")
        entry(archive, UMLAUT, "raw", "a.img")

    # Split sets, by split: a first part that holds sector 63 is the raw image it
    # starts, its later parts passed over; one too small alone is refused, the
    # further parts not being read from inside an archive (nor is a 1 KiB first
    # part a dump).
    os.makedirs("parts", exist_ok=True)
    for size, stem in (("1M", "big."), ("16K", "small."), ("1K", "kb.")):
        run("split", "-b", size, "-a", "4" if size == "1K" else "3", "--numeric-suffixes=1",
            "raw.img", "parts/" + stem)
    run("zip", "-q", "-j", "big-split.zip", "parts/big.001", "parts/big.002", "parts/big.003")
    entry("big-split.zip", "big.001")
    run("zip", "-q", "-j", "small-split.zip", "parts/small.001", "parts/small.002",
        "parts/small.003")
    refused("small-split.zip", "small.001: it is named as the first part of a split raw image, "
                               "and alone it does not reach sector 63")
    run("tar", "-cf", "kb-split.tar", "-C", "parts", "kb.0001", "kb.0002", "kb.0003")
    refused("kb-split.tar", "kb.0001: it is named as the first part of a split raw image")

    # What is one error line: no image, an image that is not read, encryption,
    # archives in the archive, damage, an entry larger than is taken out.
    run("zip", "-q", "text.zip", *others)
    refused("text.zip", "it holds no disk image (5 files: " + ", ".join(others) + ")")
    run("zip", "-q", "-P", "vandrelle", "encrypted.zip", "raw.img")
    refused("encrypted.zip", "raw.img: it is encrypted")
    run("7z", "a", "-bd", "-bso0", "-pvandrelle", "encrypted.7z", "raw.img")
    refused("encrypted.7z", "raw.img: it is encrypted")
    run("7z", "a", "-bd", "-bso0", "-pvandrelle", "-mhe=on", "hidden.7z", "raw.img")
    refused("hidden.7z", "they are encrypted")
    run("zip", "-q", "nested.zip", "one.zip", "README.TXT")
    refused("nested.zip", "an archive inside an archive is not looked into: take 'one.zip' out")
    run("qemu-img", "convert", "-q", "-f", "raw", "-O", "qed", "raw.img", "disk.qed")
    run("zip", "-q", "qed.zip", "disk.qed")
    refused("qed.zip", "disk.qed: a QED image")
    shutil.copyfile("three.zip", "cut.zip")
    os.truncate("cut.zip", os.path.getsize("three.zip") // 2)
    refused("cut.zip", "cut short")
    # A VHD of 5 GiB that tar -S keeps in a few KiB: not taken out.
    shutil.copyfile("disk.vhd", "huge.vhd")
    os.truncate("huge.vhd", 5 << 30)
    run("tar", "-S", "-cf", "huge.tar", "huge.vhd")
    os.remove("huge.vhd")
    refused("huge.tar", "huge.vhd: 5 GiB: an image in an archive is taken out to be read, up to "
                        "4 GiB")
    # A compressed tar, and a compressed image in a zip, whose xz header asks
    # for more memory than a compressed image may take.
    run("tar", "-cf", "plain.tar", "raw.img")
    piped(["xz", "--lzma2=dict=65MiB", "-c"], "plain.tar", "dict.tar.xz")
    os.remove("plain.tar")
    refused("dict.tar.xz", "it needs a 96 MiB dictionary to decompress")
    piped(["xz", "--lzma2=dict=65MiB", "-c"], "raw.img", "raw.img.xz")
    run("zip", "-q", "dict.zip", "raw.img.xz")
    refused("one.zip//missing.img", "it holds no entry 'missing.img' (1 file: raw.img)")
    refused("raw.img//raw.img", "not an archive")
    return rows


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
