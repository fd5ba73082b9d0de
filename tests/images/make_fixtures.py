#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the container fixtures from one raw image, with the tools people make them with.

Usage: make_fixtures.py OUTDIR RECORD

RECORD is a two-sector dump (sector 62, then 63). OUTDIR gets raw.img (3 MiB,
the record at byte offsets 31,232 and 31,744) and, made from it by qemu-img,
ewfacquire and the compressors, every container the readers take; split/
holds raw images in parts made by split and dc3dd, clonezilla/ image folders
laid out as Clonezilla's savedisk writes them; damaged/ holds a damaged copy of
each, refused/ the images that are refused on purpose, qcow/ the qcow and
qcow2 images of qcow_fixtures.py, bochs/ the Bochs images of
bochs_fixtures.py, vhd/ and vdi/ the differencing images of diff_fixtures.py,
archives/ the archives make_archives.py makes (with a manifest of its own).
OUTDIR/manifest.txt lists the others, a line each, tab-separated:
  good     FILE  FORMAT   decodes to raw.img's record (FILE may be FOLDER//DISK)
  absent   FILE  FORMAT   decodes, in that format, to a disk without a record
  damaged  FILE  FORMAT   is one error line
  refused  FILE  WORDS    is an error line that says WORDS
  qemu     FILE  EXPECT   sectors 62 and 63 read as EXPECT holds them: what
                          qemu-img reads back (qcow/, by qcow_fixtures.py)
  cut      FILE  FORMAT   cut short: an error, or raw.img's record
Files are named relative to OUTDIR.
"""

import os
import shutil
import struct
import subprocess
import sys

import bochs_fixtures
import diff_fixtures
import make_archives
import qcow_fixtures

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


def quiet(*args):
    """A tool whose progress report goes to stderr (dd, dc3dd)."""
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def split_sets(good, damaged, refused):
    """Raw images in parts, each set in a folder of its own under split/, as
    split and dc3dd write them: part boundaries inside sector 62 and inside
    sector 63, parts smaller than a sector, and a thousand parts."""
    # The first 64 KiB of raw.img: its record, in few parts even when they are small.
    with open("raw.img", "rb") as f:
        start = f.read(65536)
    with open("small.img", "wb") as f:
        f.write(start)
    sets = (
        # folder, split's arguments before INPUT, INPUT, split's prefix, the first part
        ("numbered", ["-b", "1M", "-a", "3", "--numeric-suffixes=1"], "raw.img", "raw.img.",
         "raw.img.001"),
        ("letters", ["-b", "32000"], "small.img", "disk.", "disk.aa"),  # cut inside sector 63
        ("digits", ["-d", "-b", "100"], "small.img", "x", "x00"),  # on past x89 to x9000
        ("tiny", ["-b", "300"], "small.img", "x", "xaa"),  # parts smaller than a sector
        ("kilobytes", ["-b", "1024"], "small.img", "kb.", "kb.aa"),  # parts of a dump's size
        ("many", ["-b", "33", "-a", "4"], "small.img", "x", "xaaaa"),
    )
    for folder, options, source, prefix, first in sets:
        where = os.path.join("split", folder)
        os.makedirs(where)
        run("split", *options, os.path.join("..", "..", source), prefix, cwd=where)
        assert os.path.exists(os.path.join(where, first)), first
        good.append([os.path.join(where, first), "raw+split"])
    # dc3dd cut inside sector 62, its parts numbered from 0 and from 1.
    for folder, pattern, size, first in (("dc3dd-0", "disk.000", "31500", "disk.000"),
                                         ("dc3dd-1", "disk.111", "31900", "disk.001")):
        where = os.path.join("split", folder)
        os.makedirs(where)
        quiet("dc3dd", "if=raw.img", "ofs=" + os.path.join(where, pattern), "ofsz=" + size)
        assert os.path.exists(os.path.join(where, first)), first
        good.append([os.path.join(where, first), "raw+split"])

    # A part missing before sector 63.
    gap = os.path.join("damaged", "split-gap")
    shutil.copytree(os.path.join("split", "tiny"), gap)
    os.remove(os.path.join(gap, "xac"))
    damaged.append([os.path.join(gap, "xaa"), "raw+split"])
    # A later part named as the SOURCE; a first part too short and alone; a part
    # that leads out of the set's folder.
    refused.append([os.path.join("split", "tiny", "xab"), "name its first part, 'xaa'"])
    with open(os.path.join("refused", "lone.001"), "wb") as f:
        f.write(start[:20000])
    refused.append([os.path.join("refused", "lone.001"), "no second part ('lone.002')"])
    outside = os.path.join("refused", "split-outside")
    os.makedirs(outside)
    shutil.copyfile(os.path.join("split", "letters", "disk.aa"), os.path.join(outside, "disk.aa"))
    os.symlink(os.path.join("..", "..", "split", "letters", "disk.ab"),
               os.path.join(outside, "disk.ab"))
    refused.append([os.path.join(outside, "disk.aa"), "outside the image's folder"])
    os.remove("small.img")


# --- Clonezilla, as ocs-functions saves a disk ------------------------------------
# Each image stands for the disk /dev/NAME; the commands are those Clonezilla runs.

# save_hidden_data_after_MBR: where the first partition starts, as it finds it.
FIRST_START = (
    r'''LC_ALL=C parted -s "$1" unit s print | grep -iE -A 100000 "[[:space:]]*Start[[:space:]]*End[[:space:]]*" '''
    r'''| sed -e "s/^.*[[:space:]]*Start[[:space:]]*End[[:space:]]*.*$//g" | sed "/^$/d" '''
    r'''| awk -F" " '{print $2}' | sed -e "s/s$//g" | sort -n | head -n 1''')


def to_filename(disk):
    """ocs-functions' to_filename: cciss/c0d0 becomes cciss-c0d0."""
    return disk.replace("/", "-")


def output_of(*args):
    return subprocess.run(args, check=True, capture_output=True,
                          env=dict(os.environ, LC_ALL="C")).stdout


def save_hidden_data_after_mbr(disk, img_s, limit_mb):
    start_s = int(subprocess.run(["bash", "-c", FIRST_START, "-", disk], check=True,
                                 capture_output=True, text=True).stdout)
    hidden_data_size = start_s - 1
    if hidden_data_size <= 0:
        return
    limit_in_sec = limit_mb * 1024 * 1024 // 512
    if hidden_data_size >= limit_in_sec:
        with open(img_s + ".notes.txt", "w") as f:
            f.write("The hidden data space size (%d sectors) is larger than %d sectors "
                    "($hidden_data_after_mbr_limit, defined in drbl-ocs.conf). Skip saving that!\n"
                    % (hidden_data_size, limit_in_sec))
        return
    quiet("dd", "if=" + disk, "of=" + img_s, "skip=1", "bs=512", "count=%d" % hidden_data_size)


def clonezilla_image(folder, disks, hidden=True, limit_mb=1024, whole=True):
    """Saves DISKS, (name, image) pairs, into FOLDER as savedisk does (saveparts
    when not WHOLE): save_part_table_mbr_dm_info, with the hidden data of
    MBR disks when asked (ocs-sr -j2), then the list of disks."""
    os.makedirs(folder)
    for name, image in disks:
        base = os.path.join(folder, to_filename(name))
        with open(base + "-pt.sf", "wb") as f:
            f.write(output_of("sfdisk", "-d", image))
        table = output_of("parted", "-s", image, "unit", "s", "print")
        with open(base + "-pt.parted", "wb") as f:
            f.write(table)
        with open(base + "-pt.parted.compact", "wb") as f:
            f.write(output_of("parted", "-s", image, "unit", "compact", "print"))
        if b"Partition Table: gpt" in table:
            quiet("dd", "if=" + image, "of=" + base + "-gpt-1st", "bs=512", "count=34")
            size = int(table.split(b"Disk ")[1].split(b": ")[1].split(b"s")[0])
            quiet("dd", "if=" + image, "of=" + base + "-gpt-2nd", "skip=%d" % (size - 33 + 1),
                  "bs=512", "count=33")
        elif b"Partition Table: msdos" in table and hidden:
            save_hidden_data_after_mbr(image, base + "-hidden-data-after-mbr", limit_mb)
    for name, image in disks:
        quiet("dd", "if=" + image, "of=" + os.path.join(folder, to_filename(name)) + "-mbr",
              "bs=512", "count=1")
    with open(os.path.join(folder, "parts"), "w") as f:
        f.write(" ".join(n + ("p1" if n[-1].isdigit() else "1") for n, _ in disks) + "\n")
    if whole:
        with open(os.path.join(folder, "disk"), "w") as f:
            f.write(" ".join(n for n, _ in disks) + "\n")


def partitioned(name, source, table):
    """A copy of SOURCE partitioned by sfdisk from the script TABLE."""
    shutil.copyfile(source, name)
    subprocess.run(["sfdisk", "-q", name], input=table.encode(), check=True,
                   stdout=subprocess.DEVNULL)
    return name


def clonezilla_images(good, refused, record):
    # sfdisk and parted lie where only root's PATH looks.
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    os.makedirs("disks")
    zeros = os.path.join("disks", "zeros.img")
    with open(zeros, "wb") as f:
        f.truncate(RAW_SIZE)
    dos63 = partitioned(os.path.join("disks", "dos63.img"), "raw.img", "start=63, type=83\n")
    dos2048 = partitioned(os.path.join("disks", "dos2048.img"), "raw.img", "start=2048, type=7\n")
    assert read(dos63, RECORD_OFFSET, 2 * SECTOR) == record, "sfdisk wrote over the record"
    assert read(dos2048, RECORD_OFFSET, 2 * SECTOR) == record, "sfdisk wrote over the record"
    empty = partitioned(os.path.join("disks", "empty.img"), zeros, "start=2048\n")
    dos4096 = partitioned(os.path.join("disks", "dos4096.img"), "raw.img", "start=4096\n")
    dos40 = partitioned(os.path.join("disks", "dos40.img"), "raw.img", "start=40\n")
    gpt = partitioned(os.path.join("disks", "gpt.img"), "raw.img", "label: gpt\nstart=2048\n")

    def image(folder, disks, **kw):
        path = os.path.join("clonezilla", folder)
        clonezilla_image(path, disks, **kw)
        return path

    # The hidden data of a first partition at 63 ends with sector 63.
    good.append([image("dos63", [("sda", dos63)]), "clonezilla"])
    assert os.path.getsize("clonezilla/dos63/sda-hidden-data-after-mbr") == 62 * SECTOR
    good.append([image("dos2048", [("sda", dos2048)]), "clonezilla"])
    two = image("two", [("sda", empty), ("sdb", dos2048)])
    good.append([two + "//sdb", "clonezilla"])
    cciss = image("cciss", [("cciss/c0d0", dos2048)])
    good += [[cciss, "clonezilla"], [cciss + "//cciss/c0d0", "clonezilla"],
             [cciss + "//cciss-c0d0", "clonezilla"]]
    good.append([image("parts", [("sda", dos2048)], whole=False), "clonezilla"])

    refused.append([two + "//sdc", "no disk 'sdc' in this Clonezilla image; it holds sda, sdb"])
    refused.append([image("without-j2", [("sda", dos2048)], hidden=False), "'ocs-sr -j2'"])
    refused.append([image("over-limit", [("sda", dos4096)], limit_mb=1),
                    "hidden_data_after_mbr_limit"])
    assert os.path.exists("clonezilla/over-limit/sda-hidden-data-after-mbr.notes.txt")
    refused.append([image("gpt", [("sda", gpt)]), "has a GPT"])
    refused.append([image("dos40", [("sda", dos40)]), "ends before sector 63"])
    outside = image("outside", [("sda", dos2048)])
    os.remove(os.path.join(outside, "sda-hidden-data-after-mbr"))
    os.symlink(os.path.join("..", "dos2048", "sda-hidden-data-after-mbr"),
               os.path.join(outside, "sda-hidden-data-after-mbr"))
    refused.append([outside, "outside the image's folder"])
    os.makedirs(os.path.join("clonezilla", "not-an-image"))
    refused.append([os.path.join("clonezilla", "not-an-image"), "not a Clonezilla image folder"])
    shutil.rmtree("disks")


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
    for name, fmt in good:
        if fmt.startswith("qcow"):
            assert qcow_fixtures.qemu_reads(name) == sectors, name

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
    child("refused/outside.qcow2", "qcow2", "../v2.qcow2")
    refused.append(["refused/outside.qcow2", "outside the image's folder"])
    run("qemu-img", "create", "-q", "-f", "qcow2", "refused/loop-b.qcow2", "3M")
    child("refused/loop-a.qcow2", "qcow2", "loop-b.qcow2")
    run("qemu-img", "rebase", "-q", "-u", "-b", "loop-a.qcow2", "-F", "qcow2",
        "refused/loop-b.qcow2")
    refused.append(["refused/loop-a.qcow2", "loops"])
    vhd = bytearray(read("dynamic.vhd", os.path.getsize("dynamic.vhd") - SECTOR, SECTOR))
    vhd[60:64] = struct.pack(">I", 4)  # differencing
    vhd[64:68] = b"\0\0\0\0"
    vhd[64:68] = struct.pack(">I", ~sum(vhd) & 0xFFFFFFFF)
    shutil.copyfile("dynamic.vhd", "refused/differencing.vhd")
    patch("refused/differencing.vhd", os.path.getsize("dynamic.vhd") - SECTOR, bytes(vhd))
    refused.append(["refused/differencing.vhd", "it names no parent"])
    compress("gzip", "sparse.vmdk", "refused/sparse.vmdk.gz")
    refused.append(["refused/sparse.vmdk.gz", "holds a VMDK image"])

    refused += refused_by_name(out)

    more = [row for maker in (qcow_fixtures, bochs_fixtures, diff_fixtures)
            for row in maker.make(out, "raw.img", sectors)]

    split_sets(good, damaged, refused)
    clonezilla_images(good, refused, sectors)
    inside_archives(refused)

    with open("manifest.txt", "w") as f:
        for kind, rows in (("good", good), ("absent", absent), ("damaged", damaged),
                           ("refused", refused)):
            for file, value in rows:
                f.write("%s\t%s\t%s\n" % (kind, file, value))
        for kind, file, value in more:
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


def inside_archives(refused):
    """Forms read through other files, in archives or naming one: an image in an
    archive is read alone, and an archive is no image's parent."""
    os.makedirs("inside")

    def at(name):
        return os.path.join("inside", name)

    # A Clonezilla folder in a tar: its hidden data, which starts at the disk's
    # sector 2, is no raw image of the disk.
    run("tar", "-cf", at("clonezilla.tar"), "-C", "clonezilla", "dos2048")
    refused.append([at("clonezilla.tar"), "a Clonezilla image folder inside an archive is not "
                                          "looked into: take 'dos2048' out of it first"])
    refused.append([at("clonezilla.tar//dos2048/sda-hidden-data-after-mbr"),
                    "a Clonezilla folder is not read from inside an archive"])
    # A differencing VHD with its parent beside it in the zip (which is read as
    # a disk of its own).
    subprocess.run(["zip", "-q", "-j", at("vhd-child.zip"), "vhd/straddle.vhd", "vhd/half.vhd"],
                   check=True)
    refused.append([at("vhd-child.zip//straddle.vhd"), "vhd image: its parent 'half.vhd' cannot "
                                         "be opened: an image taken out of an archive is read "
                                         "alone"])
    # A zip named as a qcow2's backing file and as a VMDK's parent.
    subprocess.run(["zip", "-q", "-j", at("base.zip"), "raw.img"], check=True)
    run("qemu-img", "create", "-q", "-f", "qcow2", "-u", "-b", "base.zip", "-F", "raw",
        at("over-zip.qcow2"), "3M")
    refused.append([at("over-zip.qcow2"), "its backing file 'base.zip' is a Zip archive"])
    run("qemu-img", "convert", "-q", "-f", "raw", "-O", "vmdk", "raw.img", at("parent.vmdk"))
    run("qemu-img", "create", "-q", "-f", "vmdk", "-o", "subformat=twoGbMaxExtentSparse",
        "-b", "parent.vmdk", "-F", "vmdk", at("child.vmdk"))
    with open(at("child.vmdk"), "rb") as f:
        descriptor = f.read()
    assert b'parentFileNameHint="parent.vmdk"' in descriptor
    with open(at("child.vmdk"), "wb") as f:
        f.write(descriptor.replace(b'"parent.vmdk"', b'"base.zip"'))
    refused.append([at("child.vmdk"), "its parent 'base.zip' is a Zip archive"])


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

    # Disk formats qemu-img writes that are not read.
    qemu("raw.img", dst("disk.qed"), "qed")
    refuse("disk.qed", "a QED image (QEMU enhanced disk), which is not read")
    qemu("raw.img", dst("disk.hdd"), "parallels")
    refuse("disk.hdd", "a Parallels disk image, which is not read")
    qcow_fixtures.keyed("qemu-img", "create", "-q", "-f", "luks", "--object",
                        "secret,id=key,data=vandrelle", "-o", "key-secret=key,iter-time=10",
                        dst("disk.luks"), "3M")
    refuse("disk.luks", "a LUKS encrypted volume, which is not read")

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
