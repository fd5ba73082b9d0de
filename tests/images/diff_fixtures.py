# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The differencing VHD and VDI fixtures: children over parents that qemu-img makes.

qemu-img makes no differencing VHD or VDI, so the children are written here
from the published layouts (VHD: the footer and its copy, the dynamic header
with the parent's name and locators, the block table, each block's sector
bitmap; VDI: the header with the parent's UUID, the block map), and each is
read back by a second reader before it is used: qemu-img reads a copy of the
child made a plain dynamic image (its own blocks, as the child holds them)
and its parent, and the sectors are taken from each as the child's bitmaps
or block map say (a VDI of blocks smaller than VirtualBox's 1 MiB, which
qemu-img does not take, has its own blocks read by the offsets its header
gives).

make(out, raw, record) makes them in OUT/vhd/ and OUT/vdi/ from RAW (a raw
image with RECORD, the two sectors, at byte 31,232) and returns manifest rows:
  ["good", FILE, FORMAT]     decodes to RECORD
  ["absent", FILE, FORMAT]   decodes to a disk without a record
  ["refused", FILE, WORDS]   an error line that says WORDS
Files are named relative to OUT.
"""

import os
import shutil
import struct
import subprocess
import uuid

SECTOR = 512
RECORD_SECTOR = 61  # CHS sector 62, from 0
MIB = 1024 * 1024
JUNK = bytes(range(256)) * 2


def run(*args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def read(path, offset, size):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(size)


def qemu_sectors(image, fmt):
    """The first 63 sectors of IMAGE as qemu-img reads them."""
    out = image + ".dd"
    run("qemu-img", "dd", "-f", fmt, "-O", "raw", "bs=512", "count=63", "if=" + image,
        "of=" + out)
    data = read(out, 0, 63 * SECTOR)
    os.remove(out)
    return data


def folder_in(out, name):
    """Makes OUT/NAME and gives the function that names a file in it."""
    folder = os.path.join(out, name)
    os.makedirs(folder, exist_ok=True)
    return lambda file: os.path.join(folder, file)


def raw_with(path, size, sectors):
    """A raw image of SIZE bytes holding SECTORS ({number: 512 bytes})."""
    data = bytearray(size)
    for number, contents in sectors.items():
        data[number * SECTOR:(number + 1) * SECTOR] = contents
    with open(path, "wb") as f:
        f.write(data)


# --- VDI ------------------------------------------------------------------------

VDI_UNALLOCATED = 0xFFFFFFFF
VDI_ZERO = 0xFFFFFFFE
ZERO = "zero"  # a block written as zeros


def vdi_uuids(path):
    """(creation, modification) UUIDs of a VDI."""
    head = read(path, 0x188, 32)
    return head[:16], head[16:]


def vdi_child(path, parent, size, blocks, block_size=MIB, linkage=None):
    """A differencing VDI over PARENT (or over LINKAGE, a creation UUID) of a
    disk of SIZE bytes holding BLOCKS ({index: block_size bytes, or ZERO})."""
    count = (size + block_size - 1) // block_size
    create, modify = vdi_uuids(parent) if parent else (linkage, uuid.uuid4().bytes)
    header = bytearray(0x200)
    header[0:40] = b"<<< Oracle VM VirtualBox Disk Image >>>\n"
    map_at = 0x200
    data_at = (map_at + 4 * count + SECTOR - 1) // SECTOR * SECTOR
    written = [i for i in sorted(blocks) if blocks[i] != ZERO]
    struct.pack_into("<IIIII", header, 0x40, 0xBEDA107F, 0x00010001, 0x190, 4, 0)
    struct.pack_into("<II", header, 0x154, map_at, data_at)
    struct.pack_into("<IIII", header, 0x15C, 0, 0, 0, SECTOR)
    struct.pack_into("<QIIII", header, 0x170, size, block_size, 0, count, len(written))
    header[0x188:0x198] = uuid.uuid4().bytes
    header[0x198:0x1A8] = uuid.uuid4().bytes
    header[0x1A8:0x1B8] = create
    header[0x1B8:0x1C8] = modify
    entries = [VDI_UNALLOCATED] * count
    for i, contents in blocks.items():
        entries[i] = VDI_ZERO if contents == ZERO else written.index(i)
    with open(path, "wb") as f:
        f.write(header)
        f.write(struct.pack("<%dI" % count, *entries).ljust(data_at - map_at, b"\0"))
        for i in written:
            assert len(blocks[i]) == block_size
            f.write(blocks[i])


def own_vdi_sectors(child, block_size, map_at):
    """The first 63 sectors of CHILD's own blocks (zeros where it has none).
    qemu-img reads them from a copy of it made a dynamic image; it takes only
    blocks of 1 MiB, VirtualBox's, so a child of smaller blocks is read here
    from its header's offsets."""
    if block_size == MIB:
        copy = child + ".dynamic"
        shutil.copyfile(child, copy)
        with open(copy, "r+b") as f:
            f.seek(0x4C)
            f.write(struct.pack("<I", 1))
            f.seek(0x1A8)
            f.write(bytes(32))  # no parent's UUIDs
        own = qemu_sectors(copy, "vdi")
        os.remove(copy)
        return own
    data_at, = struct.unpack("<I", read(child, 0x158, 4))
    extra, = struct.unpack("<I", read(child, 0x17C, 4))
    own = b""
    for number in range(63):
        byte = number * SECTOR
        entry, = struct.unpack("<I", read(child, map_at + 4 * (byte // block_size), 4))
        if entry >= VDI_ZERO:
            own += bytes(SECTOR)
        else:
            own += read(child, data_at + entry * (block_size + extra) + extra + byte % block_size,
                        SECTOR)
    return own


def reads_vdi(child, parent_sectors):
    """The first 63 sectors of CHILD: its own blocks, its parent's
    (PARENT_SECTORS) where its block map has none, zeros where it has a zero
    block."""
    block_size, = struct.unpack("<I", read(child, 0x178, 4))
    map_at, = struct.unpack("<I", read(child, 0x154, 4))
    own = own_vdi_sectors(child, block_size, map_at)
    got = b""
    for number in range(63):
        entry, = struct.unpack("<I", read(child, map_at + 4 * (number * SECTOR // block_size), 4))
        source = parent_sectors if entry == VDI_UNALLOCATED else own
        got += source[number * SECTOR:(number + 1) * SECTOR]
    return got


def make_vdi(out, raw, record):
    at = folder_in(out, "vdi")
    rows = []
    size = os.path.getsize(raw)
    first, second = record[:SECTOR], record[SECTOR:]
    with open(raw, "rb") as f:
        head = f.read(MIB)

    def parent(name, sectors):
        raw_with(at(name + ".raw"), size, sectors)
        run("qemu-img", "convert", "-q", "-f", "raw", "-O", "vdi", at(name + ".raw"), at(name))
        os.remove(at(name + ".raw"))
        return at(name)

    reads = {}  # the first 63 sectors of each image, as qemu-img reads them

    def sectors_of(image):
        if image not in reads:
            reads[image] = qemu_sectors(image, "vdi")
        return reads[image]

    def child(name, over, blocks, want, block_size=MIB, kind="good"):
        vdi_child(at(name), over, size, blocks, block_size)
        reads[at(name)] = reads_vdi(at(name), sectors_of(over))
        record_at = reads[at(name)][RECORD_SECTOR * SECTOR:(RECORD_SECTOR + 2) * SECTOR]
        assert record_at == want, "qemu-img reads vdi/%s otherwise" % name
        if kind:
            rows.append([kind, "vdi/" + name, "vdi"])

    base = parent("base.vdi", {RECORD_SECTOR: first, RECORD_SECTOR + 1: second})
    junk = parent("junk.vdi", {RECORD_SECTOR: JUNK, RECORD_SECTOR + 1: JUNK})
    half = parent("half.vdi", {RECORD_SECTOR: JUNK, RECORD_SECTOR + 1: second})
    # The record in the parent, in the child, across both, erased by a zero block.
    child("in-parent.vdi", base, {2: bytes(MIB)}, record)
    child("in-child.vdi", junk, {0: head}, record)
    child("straddle.vdi", half, {RECORD_SECTOR: first, 10: JUNK}, record, block_size=SECTOR)
    child("zero-block.vdi", base, {0: ZERO}, bytes(2 * SECTOR), kind="absent")
    # Three deep: sector 62 from the middle, 63 from the top.
    child("middle.vdi", junk, {RECORD_SECTOR: first}, first + JUNK, block_size=SECTOR, kind=None)
    child("top.vdi", at("middle.vdi"), {RECORD_SECTOR + 1: second}, record, block_size=SECTOR)

    # Refused: no parent beside it, two files of its parent's UUID, a loop.
    os.makedirs(at("alone"))
    vdi_child(at("alone/child.vdi"), None, size, {}, linkage=uuid.uuid4().bytes)
    shutil.copyfile(junk, at("alone/other.vdi"))
    rows.append(["refused", "vdi/alone/child.vdi", "is not among the .vdi files beside it"])
    os.makedirs(at("twice"))
    vdi_child(at("twice/child.vdi"), base, size, {})
    shutil.copyfile(base, at("twice/base.vdi"))
    shutil.copyfile(base, at("twice/copy of base.VDI"))
    rows.append(["refused", "vdi/twice/child.vdi", "'base.vdi' and 'copy of base.VDI'"])
    os.makedirs(at("loop"))
    a_uuid, b_uuid = uuid.uuid4().bytes, uuid.uuid4().bytes
    vdi_child(at("loop/a.vdi"), None, size, {}, linkage=b_uuid)
    vdi_child(at("loop/b.vdi"), None, size, {}, linkage=a_uuid)
    for name, own in (("a.vdi", a_uuid), ("b.vdi", b_uuid)):
        with open(at("loop/" + name), "r+b") as f:
            f.seek(0x188)
            f.write(own)
    rows.append(["refused", "vdi/loop/a.vdi", "loops back"])
    return rows




# --- VHD ------------------------------------------------------------------------

VHD_BLOCK = 2 * MIB
VHD_UNUSED = 0xFFFFFFFF


def vhd_checksum(data):
    return ~sum(data) & 0xFFFFFFFF


def vhd_footer_of(path):
    return bytearray(read(path, os.path.getsize(path) - SECTOR, SECTOR))


def with_type(footer, disk_type, identifier=None):
    """FOOTER with another disk type (and identifier), its checksum made anew."""
    footer = bytearray(footer)
    struct.pack_into(">I", footer, 60, disk_type)
    if identifier:
        footer[68:84] = identifier
    struct.pack_into(">I", footer, 64, 0)
    struct.pack_into(">I", footer, 64, vhd_checksum(footer))
    return footer


def vhd_identifier(path):
    return bytes(vhd_footer_of(path)[68:84])


def vhd_child(path, parent, sectors, locators=(), junk=(), name=None, parent_id=None,
              identifier=None):
    """A differencing VHD over PARENT (a VHD: its size and geometry are the
    child's, its identifier the one the child records, unless PARENT_ID),
    holding SECTORS ({number: 512 bytes}) with their bits set; the sectors
    in JUNK lie in a block of it with their bits clear and other bytes in
    their place. NAME: the parent's name in the header (PARENT's file name
    unless given); LOCATORS: (platform code, bytes)."""
    parent_footer = vhd_footer_of(parent)
    size, = struct.unpack(">Q", parent_footer[48:56])
    parent_id = parent_id or bytes(parent_footer[68:84])
    parent_name = os.path.basename(parent) if name is None else name
    blocks = (size + VHD_BLOCK - 1) // VHD_BLOCK
    header = bytearray(1024)
    header[0:8] = b"cxsparse"
    locator_at = 3 * SECTOR
    bat_at = locator_at + SECTOR * len(locators)
    data_at = bat_at + (4 * blocks + SECTOR - 1) // SECTOR * SECTOR
    struct.pack_into(">QQIII", header, 8, 0xFFFFFFFFFFFFFFFF, bat_at, 0x00010000, blocks,
                     VHD_BLOCK)
    header[40:56] = parent_id
    name = parent_name.encode("utf-16-be")
    header[64:64 + len(name)] = name
    for i, (code, data) in enumerate(locators):
        struct.pack_into(">4sIIIQ", header, 576 + 24 * i, code, 1, len(data), 0,
                         locator_at + SECTOR * i)
    struct.pack_into(">I", header, 36, vhd_checksum(header))
    bat = [VHD_UNUSED] * blocks
    per_block = VHD_BLOCK // SECTOR
    bitmap_span = per_block // 8
    contents = {}
    for number in sorted(set(sectors) | set(junk)):
        index = number // per_block
        if index not in contents:
            bat[index] = (data_at + (bitmap_span + VHD_BLOCK) * len(contents)) // SECTOR
            contents[index] = (bytearray(bitmap_span), bytearray(VHD_BLOCK))
        bits, data = contents[index]
        within = number % per_block
        data[within * SECTOR:(within + 1) * SECTOR] = sectors.get(number, JUNK)
        if number in sectors:
            bits[within // 8] |= 0x80 >> (within % 8)
    footer = with_type(parent_footer, 4, identifier or uuid.uuid4().bytes)
    with open(path, "wb") as f:
        f.write(footer)
        f.write(header)
        for _, data in locators:
            f.write(data.ljust(SECTOR, b"\0"))
        f.write(struct.pack(">%dI" % blocks, *bat).ljust(data_at - bat_at, b"\0"))
        for index in sorted(contents, key=lambda i: bat[i]):
            f.write(contents[index][0])
            f.write(contents[index][1])
        f.write(footer)


def windows_path(text):
    return text.encode("utf-16-le")


def reads_vhd(child, parent_sectors):
    """The first 63 sectors of CHILD: its own sectors as qemu-img reads them
    from a copy of it made a dynamic image (qemu-img reads a block whole,
    whatever its bitmap), the parent's (PARENT_SECTORS) where its block table
    or its bitmap has none. vhdiinfo (libvhdi's) reads its parent's identifier
    and name first, as the child was meant to record them."""
    copy = child + ".dynamic"
    shutil.copyfile(child, copy)
    footer = with_type(vhd_footer_of(child), 3)
    with open(copy, "r+b") as f:
        f.write(footer)
        f.seek(os.path.getsize(copy) - SECTOR)
        f.write(footer)
    own = qemu_sectors(copy, "vpc")
    os.remove(copy)
    header_at, = struct.unpack(">Q", vhd_footer_of(child)[16:24])
    bat_at, = struct.unpack(">Q", read(child, header_at + 16, 8))
    block, = struct.unpack(">I", read(child, header_at + 32, 4))
    got = b""
    for number in range(63):
        entry, = struct.unpack(">I", read(child, bat_at + 4 * (number * SECTOR // block), 4))
        within = number % (block // SECTOR)
        held = entry != VHD_UNUSED and read(child, entry * SECTOR + within // 8, 1)[0] & (
            0x80 >> within % 8)
        source = own if held else parent_sectors
        got += source[number * SECTOR:(number + 1) * SECTOR]
    return got


def vhdiinfo_says(child, field):
    out = subprocess.run(["vhdiinfo", child], capture_output=True, check=True).stdout.decode()
    for line in out.splitlines():
        if line.strip().startswith(field):
            return line.split(":", 1)[1].strip()
    return None


def guid_text(identifier):
    h = identifier.hex()
    return "%s-%s-%s-%s-%s" % (h[:8], h[8:12], h[12:16], h[16:20], h[20:])


def make_vhd(out, raw, record):
    at = folder_in(out, "vhd")
    rows = []
    size = os.path.getsize(raw)
    first, second = record[:SECTOR], record[SECTOR:]
    reads = {}

    def parent(name, sectors):
        raw_with(at(name + ".raw"), size, sectors)
        run("qemu-img", "convert", "-q", "-f", "raw", "-O", "vpc", "-o", "subformat=dynamic",
            at(name + ".raw"), at(name))
        os.remove(at(name + ".raw"))
        reads[at(name)] = qemu_sectors(at(name), "vpc")
        return at(name)

    def child(file, over, sectors, want, kind="good", **options):
        vhd_child(at(file), over, sectors, **options)
        assert vhdiinfo_says(at(file), "Parent identifier") == guid_text(vhd_identifier(over))
        named = options.get("name", os.path.basename(over))
        assert (vhdiinfo_says(at(file), "Parent filename") or "") == named
        reads[at(file)] = reads_vhd(at(file), reads[over])
        record_at = reads[at(file)][RECORD_SECTOR * SECTOR:(RECORD_SECTOR + 2) * SECTOR]
        assert record_at == want, "qemu-img reads vhd/%s otherwise" % file
        if kind:
            rows.append([kind, "vhd/" + file, "vhd"])

    base = parent("base.vhd", {RECORD_SECTOR: first, RECORD_SECTOR + 1: second})
    junk = parent("junk.vhd", {RECORD_SECTOR: JUNK, RECORD_SECTOR + 1: JUNK})
    half = parent("half.vhd", {RECORD_SECTOR: JUNK, RECORD_SECTOR + 1: second})
    here = [(b"W2ru", windows_path(".\\base.vhd")), (b"W2ku", windows_path("C:\\VMs\\base.vhd"))]
    # The record in the parent, in the child, across both, erased by the child.
    child("in-parent.vhd", base, {0: JUNK, 5000: JUNK}, record, locators=here,
          junk=(RECORD_SECTOR,))
    child("in-child.vhd", junk, {RECORD_SECTOR: first, RECORD_SECTOR + 1: second}, record)
    child("straddle.vhd", half, {RECORD_SECTOR: first}, record, junk=(RECORD_SECTOR + 1,))
    child("erased.vhd", base, {RECORD_SECTOR: bytes(SECTOR), RECORD_SECTOR + 1: bytes(SECTOR)},
          bytes(2 * SECTOR), kind="absent")
    # Three deep: sector 62 from the middle, 63 from the top.
    child("middle.vhd", junk, {RECORD_SECTOR: first}, first + JUNK, kind=None)
    child("top.vhd", at("middle.vhd"), {RECORD_SECTOR + 1: second}, record)

    # Where the parent is looked for: the relative path first (a parent of
    # the same name beside the child is another disk), then the name alone
    # beside it, whatever folder an absolute path or a Mac URL gives.
    os.makedirs(at("where/bases"))
    shutil.copyfile(base, at("where/bases/disk.vhd"))
    reads[at("where/bases/disk.vhd")] = reads[base]
    shutil.copyfile(junk, at("where/disk.vhd"))
    reads[at("where/disk.vhd")] = reads[junk]
    child("where/relative.vhd", at("where/bases/disk.vhd"), {}, record,
          locators=[(b"W2ku", windows_path("C:\\VMs\\bases\\disk.vhd")),
                    (b"W2ru", windows_path(".\\bases\\disk.vhd"))])
    shutil.copyfile(base, at("where/Old Disk.vhd"))
    reads[at("where/Old Disk.vhd")] = reads[base]
    child("where/absolute.vhd", at("where/Old Disk.vhd"), {}, record,
          locators=[(b"W2ku", windows_path("D:\\Virtual Machines\\Old Disk.vhd"))])
    child("where/mac.vhd", at("where/Old Disk.vhd"), {}, record, name="",
          locators=[(b"MacX", b"file://localhost/Users/x/Old%20Disk.vhd")])
    child("where/climbing.vhd", at("where/Old Disk.vhd"), {}, record,
          locators=[(b"W2ru", windows_path("..\\Old Disk.vhd"))])

    # Refused: the parent missing, another disk of the parent's name, a loop.
    os.makedirs(at("refused"))
    shutil.copyfile(base, at("refused/gone.vhd"))
    reads[at("refused/gone.vhd")] = reads[base]
    child("refused/orphan.vhd", at("refused/gone.vhd"), {}, record, kind=None)
    os.remove(at("refused/gone.vhd"))
    rows.append(["refused", "vhd/refused/orphan.vhd", "its parent 'gone.vhd' cannot be opened"])
    shutil.copyfile(junk, at("refused/other.vhd"))
    vhd_child(at("refused/replaced.vhd"), at("refused/other.vhd"), {},
              parent_id=uuid.uuid4().bytes)
    rows.append(["refused", "vhd/refused/replaced.vhd",
                 "its parent 'other.vhd' is not the disk it was made over"])
    a_id, b_id = uuid.uuid4().bytes, uuid.uuid4().bytes
    vhd_child(at("refused/loop-a.vhd"), base, {}, name="loop-b.vhd", parent_id=b_id,
              identifier=a_id)
    vhd_child(at("refused/loop-b.vhd"), base, {}, name="loop-a.vhd", parent_id=a_id,
              identifier=b_id)
    rows.append(["refused", "vhd/refused/loop-a.vhd", "loops back"])
    return rows


def make(out, raw, record):
    return make_vhd(out, raw, record) + make_vdi(out, raw, record)
