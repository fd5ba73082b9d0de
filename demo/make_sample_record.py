#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes sample-record.bin: a two-sector dump (sector 62, then sector 63, 512
bytes each) of an invented machine, so the window can be seen filled without a
real disk. Every value is made up; no real maker is named.

    python3 make_sample_record.py [OUTPUT]
"""

import os
import struct
import sys

SECTOR = 512


class Sector:
    def __init__(self):
        self.data = bytearray(SECTOR)

    def text(self, offset, width, value):
        raw = value.encode("cp1252") if isinstance(value, str) else bytes(value)
        if len(raw) > width:
            raise ValueError(f"{value!r} is wider than {width} bytes at {offset}")
        self.data[offset:offset + len(raw)] = raw

    def byte(self, offset, value):
        self.data[offset] = value & 0xFF

    def word(self, offset, value):
        # Little-endian, 16 bits, signed values given as their two's complement.
        self.data[offset:offset + 2] = struct.pack("<H", value & 0xFFFF)

    def drive(self, offset, cylinders, heads, sectors, landing, precomp):
        self.word(offset, cylinders)
        self.byte(offset + 2, heads)
        self.byte(offset + 3, sectors)
        self.word(offset + 4, landing)
        self.word(offset + 6, precomp)


def first_sector():
    s = Sector()
    s.text(0x000, 25, "Vandrelle 4100 Tower")       # model
    s.text(0x019, 14, "VT-4100-0042")               # maker's number
    s.text(0x034, 15, "540 MB IDE")                 # hard drive
    s.text(0x043, 13, "DOS 6.22")                   # DOS version
    s.drive(0x050, 1048, 16, 63, 1048, 0)           # drive 1: 540.87 MB
    s.drive(0x058, 0, 0, 0, 0, 0)                   # no drive 2
    s.text(0x062, 13, "486DX4")                     # processor
    s.word(0x06F, 100)                              # 100 MHz
    s.word(0x07F, 15 << 4)                          # bits 4..9 = 15: 16 MB
    # 3, the one-half sign of code page 437, inch mark: shown as 3½".
    s.text(0x081, 15, b'3\xab" 1.44 MB')             # floppy A
    s.text(0x090, 15, "NONE")                       # floppy B: Not Installed
    s.text(0x0B8, 25, "Lumen SVGA-2")               # video card
    s.byte(0x0D1, 2 << 4)                           # 2 MB video memory
    s.word(0x104, 0x03F8)                           # COM1
    s.word(0x106, 0x02F8)                           # COM2
    s.word(0x10C, 0x0378)                           # LPT1
    s.text(0x112, 25, "Quad-speed IDE CD-ROM")      # CD-ROM 1
    s.text(0x12B, 13, "FMT-0417")                   # format number
    s.text(0x165, 25, "Sonora 16 Wave")             # sound card
    s.text(0x187, 25, "SN 94-118-20671")            # serial number
    s.word(0x1A0, 256)                              # 256 KB cache
    return s.data


def second_sector():
    s = Sector()
    s.text(0x003, 25, "Fax/Data 14400")             # modem
    s.byte(0x044, 4)                                # on COM4
    s.word(0x045, 0x02E8)                           # at 02E8
    s.byte(0x048, 3)                                # IRQ 3
    s.byte(0x0AB, 5)                                # sound IRQ 5
    s.byte(0x0EE, 1)                                # BIOS type code 1
    s.text(0x0EF, 24, "1995-03-14 10:22")           # manufacturing time
    s.text(0x126, 15, "Front panel")                # media select
    s.text(0x160, 15, "101-key")                    # keyboard
    s.text(0x16F, 35, "IR handset")                 # remote
    s.text(0x192, 35, "Mini tower")                 # case type
    s.text(0x1B5, 15, "VB-486 rev 2")               # motherboard
    s.byte(0x1DF, 0x04)                             # ZIP drive fitted
    return s.data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sample-record.bin")
    record = first_sector() + second_sector()
    assert len(record) == 2 * SECTOR
    with open(out, "wb") as f:
        f.write(record)


if __name__ == "__main__":
    main()
