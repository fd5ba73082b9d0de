# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Bochs fixtures: growing and sparse images as bximage makes them, sparse
images stacked by name, undoable redologs over their flat bases as the
emulator leaves them, and a vmware3 (COWD) image.

bximage writes growing, sparse and flat images, and only ever commits an
undoable redolog, so the redologs are written here from the layout the
emulator writes (a 512-byte header, a catalog of extents, and each extent's
bitmap and sectors), each checked by committing a copy into its base with
bximage before it is used; bximage reads each stack back through its own
stacking.

make(out, raw, record) makes them in OUT/bochs/ from RAW (a raw image with
RECORD, the two sectors, at byte 31,232) and returns manifest rows:
  ["good", FILE, FORMAT]      decodes to RECORD (bochs, or vmdk for the
                              descriptor of the vmware3 image)
  ["absent", FILE, "bochs"]   decodes to a disk without a record
  ["refused", FILE, WORDS]    an error line that says WORDS
Files are named relative to OUT.
"""

import os
import shutil
import struct
import subprocess
import time

import diff_fixtures

SECTOR = 512
RECORD_SECTOR = 61  # CHS sector 62, from 0
JUNK = bytes(range(256)) * 2  # what a reader that ignores a bitmap or a page table would show


def run(*args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def fat_time(mtime):
    """A file's time of modification as the emulator records it: FAT date and
    time, in local time."""
    t = time.localtime(mtime)
    date = t.tm_mday | t.tm_mon << 5 | (t.tm_year - 1980) << 9
    return date << 16 | t.tm_sec // 2 | t.tm_min << 5 | t.tm_hour << 11


def catalog_for(size):
    """The catalog the emulator makes for a disk of SIZE bytes: entries,
    bitmap bytes, extent bytes, each doubled in turn until they hold it."""
    entries, bitmap, flip = 512, 1, 0
    while True:
        extent = 8 * bitmap * SECTOR
        chosen = (entries, bitmap, extent)
        flip += 1
        if flip & 1:
            bitmap *= 2
        else:
            entries *= 2
        if chosen[0] * chosen[2] >= size:
            return chosen


def redolog(path, size, sectors, subtype=b"Undoable", stamp=0, version=2, junk=()):
    """A redolog of a disk of SIZE bytes that holds SECTORS ({number: 512
    bytes}); the sectors in JUNK lie in an extent of it with their bits clear
    and other bytes in their place."""
    entries, bitmap_size, extent = catalog_for(size)
    per_extent = extent // SECTOR
    bitmap_span = (bitmap_size + SECTOR - 1) // SECTOR * SECTOR
    header = bytearray(SECTOR)
    header[0:22] = b"Bochs Virtual HD Image"
    header[32:39] = b"Redolog"
    header[48:48 + len(subtype)] = subtype
    if version == 2:
        header[64:96] = struct.pack("<IIIIIIQ", 0x00020000, SECTOR, entries, bitmap_size, extent,
                                    stamp, size)
    else:
        # Version 1 has no time stamp: its size lies where a 64-bit field is aligned.
        header[64:96] = struct.pack("<IIIIIIQ", 0x00010000, SECTOR, entries, bitmap_size, extent,
                                    0, size)
    catalog = [0xFFFFFFFF] * entries
    extents = []
    for number in sorted(set(sectors) | set(junk)):
        index = number // per_extent
        if catalog[index] == 0xFFFFFFFF:
            catalog[index] = len(extents)
            extents.append((bytearray(bitmap_span), bytearray(extent)))
        bits, data = extents[catalog[index]]
        within = number % per_extent
        if number in sectors:
            bits[within // 8] |= 1 << (within % 8)
            data[within * SECTOR:(within + 1) * SECTOR] = sectors[number]
        else:
            data[within * SECTOR:(within + 1) * SECTOR] = JUNK
    with open(path, "wb") as f:
        f.write(header)
        f.write(struct.pack("<%dI" % entries, *catalog))
        for bits, data in extents:
            f.write(bits)
            f.write(data)


def commits_to(base, log, want):
    """bximage commits LOG into a copy of BASE that then holds WANT at the record's sectors."""
    folder = os.path.dirname(base)
    copy = os.path.join(folder, "commit.img")
    shutil.copyfile(base, copy)
    shutil.copystat(base, copy)  # the time stamp the redolog records
    shutil.copyfile(log, copy + ".redolog")
    run("bximage", "-q", "-func=commit", copy, copy + ".redolog")
    with open(copy, "rb") as f:
        f.seek(RECORD_SECTOR * SECTOR)
        got = f.read(2 * SECTOR)
    for name in (copy, copy + ".redolog"):
        if os.path.exists(name):
            os.remove(name)
    assert got == want, "bximage commits %s to other sectors" % log


def make(out, raw, record):
    at = diff_fixtures.folder_in(out, "bochs")
    rows = []

    def row(kind, name, value="bochs"):
        rows.append([kind, "bochs/" + name, value])

    # As bximage makes them: from the raw image, and empty.
    for mode in ("growing", "sparse"):
        run("bximage", "-q", "-func=convert", "-imgmode=" + mode, raw, at(mode + ".img"))
        row("good", mode + ".img")
        run("bximage", "-q", "-func=create", "-hd=10M", "-imgmode=" + mode, at("empty-" + mode))
        row("absent", "empty-" + mode)
    # bximage's other modes write VHD and VMDK images.
    for mode, fmt in (("vpc", "vhd"), ("vmware4", "vmdk")):
        run("bximage", "-q", "-func=convert", "-imgmode=" + mode, raw, at(mode + ".img"))
        row("good", mode + ".img", fmt)

    size = os.path.getsize(raw)
    first, second = record[:SECTOR], record[SECTOR:]

    def flat(name, contents):
        """A flat base of the raw image's size, holding CONTENTS at the record's sectors."""
        data = bytearray(size)
        data[RECORD_SECTOR * SECTOR:(RECORD_SECTOR + 2) * SECTOR] = contents
        with open(at(name), "wb") as f:
            f.write(data)
        return fat_time(os.stat(at(name)).st_mtime)

    def undoable(base, contents, sectors, want, junk=(), version=2, log=None):
        stamp = flat(base, contents)
        log = log or base + ".redolog"
        redolog(at(log), size, sectors, stamp=stamp, version=version, junk=junk)
        commits_to(at(base), at(log), want)
        return log

    # The record in the redolog, in its base, across both, and erased by it.
    row("good", undoable("over-zeros.img", bytes(2 * SECTOR),
                         {RECORD_SECTOR: first, RECORD_SECTOR + 1: second, 0: JUNK}, record))
    row("good", undoable("in-base.img", record, {0: JUNK, 300: JUNK}, record,
                         junk=(RECORD_SECTOR, RECORD_SECTOR + 1)))
    row("good", undoable("straddle.img", JUNK + second, {RECORD_SECTOR: first}, record,
                         junk=(RECORD_SECTOR + 1,)))
    row("good", undoable("version1.img", bytes(2 * SECTOR),
                         {RECORD_SECTOR: first, RECORD_SECTOR + 1: second}, record, version=1))
    row("absent", undoable("erased.img", record,
                           {RECORD_SECTOR: bytes(SECTOR), RECORD_SECTOR + 1: bytes(SECTOR)},
                           bytes(2 * SECTOR)))
    # A redolog that the emulator has not yet opened over its base records no time.
    flat("unstamped.img", bytes(2 * SECTOR))
    redolog(at("unstamped.img.redolog"), size, {RECORD_SECTOR: first, RECORD_SECTOR + 1: second})
    row("good", "unstamped.img.redolog")

    # Refused, each in words of its own.
    os.makedirs(at("refused"), exist_ok=True)
    undoable("refused/gone.img", bytes(2 * SECTOR), {RECORD_SECTOR: first}, first + bytes(SECTOR))
    os.remove(at("refused/gone.img"))
    row("refused", "refused/gone.img.redolog", "its base image 'gone.img' cannot be opened")
    undoable("refused/touched.img", bytes(2 * SECTOR), {RECORD_SECTOR: first},
             first + bytes(SECTOR))
    stamp = os.stat(at("refused/touched.img")).st_mtime
    os.utime(at("refused/touched.img"), (stamp + 3600, stamp + 3600))
    row("refused", "refused/touched.img.redolog", "was changed at")
    undoable("refused/renamed.img", bytes(2 * SECTOR), {RECORD_SECTOR: first},
             first + bytes(SECTOR), log="refused/renamed.log")
    row("refused", "refused/renamed.log", "this name does not end so")
    flat("refused/small.img", bytes(2 * SECTOR))
    os.truncate(at("refused/small.img"), size // 2)
    redolog(at("refused/small.img.redolog"), size, {RECORD_SECTOR: first})
    row("refused", "refused/small.img.redolog", "it is not the redolog's base")
    redolog(at("refused/volatile.img.Xa1b2c"), size, {RECORD_SECTOR: first}, subtype=b"Volatile")
    row("refused", "refused/volatile.img.Xa1b2c", "a volatile redolog")

    # Sparse images stacked by name: disk1 over disk0, and disk2 over both.
    os.makedirs(at("stack"), exist_ok=True)
    data = bytearray(size)
    data[RECORD_SECTOR * SECTOR:(RECORD_SECTOR + 2) * SECTOR] = JUNK * 2
    with open(at("stack/junk.raw"), "wb") as f:
        f.write(data)
    run("bximage", "-q", "-func=convert", "-imgmode=sparse", at("stack/junk.raw"),
        at("stack/disk0"))
    run("bximage", "-q", "-func=convert", "-imgmode=sparse", raw, at("stack/disk1"))
    shutil.copyfile(at("sparse.img"), at("stack/disk2"))
    erase_pages(at("stack/disk2"))
    os.remove(at("stack/junk.raw"))
    for name, want in (("disk1", record), ("disk2", record)):
        run("bximage", "-q", "-func=convert", "-imgmode=flat", at("stack/" + name),
            at("stack/flat.img"))
        with open(at("stack/flat.img"), "rb") as f:
            f.seek(RECORD_SECTOR * SECTOR)
            assert f.read(2 * SECTOR) == want, "bximage reads stack/%s otherwise" % name
        os.remove(at("stack/flat.img"))
    row("good", "stack/disk1")
    row("good", "stack/disk2")
    rows += vmware3(at, raw, record)
    os.makedirs(at("refused/stack"), exist_ok=True)
    run("bximage", "-q", "-func=create", "-hd=10M", "-imgmode=sparse", at("refused/stack/disk0"))
    shutil.copyfile(at("stack/disk2"), at("refused/stack/disk1"))
    row("refused", "refused/stack/disk1", "its parent 'disk0' has pages of another size or number")
    return rows


def erase_pages(path):
    """Marks every page of a sparse image as never written."""
    with open(path, "r+b") as f:
        f.seek(12)
        pages = struct.unpack("<I", f.read(4))[0]
        f.seek(256)
        f.write(b"\xff" * 4 * pages)


def vmware3(at, raw, record):
    """Bochs's vmware3 images are COWD sparse extents, which bximage 2.7 no
    longer writes: one is written here as qemu reads them (a 2 KiB header, a
    grain directory, grain tables of 4096 entries, grains of 16 sectors), and
    read through a descriptor that names it, as qemu-img reads it back; alone,
    it is refused by name."""
    size = os.path.getsize(raw)
    sectors = size // SECTOR
    grain = 16
    per_table = 4096 * grain
    tables = (sectors + per_table - 1) // per_table
    directory_at = 4
    table_at = directory_at + (4 * tables + SECTOR - 1) // SECTOR
    grains_at = table_at + tables * 4096 * 4 // SECTOR
    with open(raw, "rb") as f:
        data = f.read()
    entries = [0] * (tables * 4096)
    stored = []
    for index in range(sectors // grain):
        chunk = data[index * grain * SECTOR:(index + 1) * grain * SECTOR]
        if chunk.strip(b"\0"):
            entries[index] = grains_at + len(stored) * grain
            stored.append(chunk)
    header = bytearray(2048)
    header[0:4] = b"COWD"
    struct.pack_into("<IIIIIIIIII", header, 4, 1, 3, sectors, grain, directory_at, tables,
                     grains_at + len(stored) * grain, sectors // (16 * 63), 16, 63)
    directory = struct.pack("<%dI" % tables, *(table_at + 32 * t for t in range(tables)))
    with open(at("vmware3.cowd"), "wb") as f:
        f.write(header)
        f.write(directory.ljust((table_at - directory_at) * SECTOR, b"\0"))
        f.write(struct.pack("<%dI" % len(entries), *entries))
        for chunk in stored:
            f.write(chunk)
    with open(at("vmware3.vmdk"), "w") as f:
        f.write('# Disk DescriptorFile\nversion=1\nCID=fffffffe\nparentCID=ffffffff\n'
                'createType="vmfsSparse"\n\n# Extent description\n'
                'RW %d VMFSSPARSE "vmware3.cowd"\n\n# The Disk Data Base\n#DDB\n'
                'ddb.adapterType = "ide"\n' % sectors)
    read_back = diff_fixtures.qemu_sectors(at("vmware3.vmdk"), "vmdk")
    assert read_back[RECORD_SECTOR * SECTOR:] == record, "qemu-img reads vmware3.vmdk otherwise"
    return [["good", "bochs/vmware3.vmdk", "vmdk"],
            ["refused", "bochs/vmware3.cowd", "COWD sparse extent"]]
