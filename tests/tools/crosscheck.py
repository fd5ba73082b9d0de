#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Cross-check vandrelle-dump --json against a second, independent decoder.

Builds a few thousand seeded records (random bytes, plausible machines, the
values where the rules turn, all-zero, all-FFh, one field at a time), writes
them as two-sector dumps and as raw disk images, runs the tool once over all
of them and compares every field's text with the decode below.

Usage: crosscheck.py PATH-TO-VANDRELLE-DUMP [--seed N] [--count N] [--keep]
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

SECTOR = 512
SECTOR62_OFFSET = 61 * SECTOR  # 31,232: the two last blocks of a 63-sector track
SECTOR63_OFFSET = 62 * SECTOR  # 31,744
DISK_MIN = 63 * SECTOR

BLANK = b" "
NOT_INSTALLED = b"Not Installed"

# The fifty edit boxes in the order the window fills them.
DISPLAY_ORDER = [
    "LModel", "LMfgNumber", "LMfgTime", "LSerNumber", "LCPU", "LSpeed",
    "LRAM", "LVideoCard", "LVideoMemory", "LCacheMemory", "LFormat",
    "LHardDrive", "LHDType", "LCyl", "LHD", "LPre", "LLZ", "LSec",
    "LFloppy1", "LFloppy2", "LHD1", "LHD2", "LZip1", "LZip2", "LCDRom1",
    "LCDRom2", "LSystem", "LSoundCard", "LSoundInt", "LModem", "LModemPort",
    "LModemAddr", "LModemInt", "LTVCard", "LScanner", "LMediaSelect",
    "LRadioCard", "LRemote", "LKeyboard", "LCaseType", "LNetworkCard",
    "LDOSVer", "LSerialPort1", "LSerialPort2", "LSerialPort3",
    "LSerialPort4", "LParPort1", "LParPort2", "LParPort3", "LBIOSType",
]

# Code page 1252, with its five holes kept as the C1 code points of the same
# value so that every byte has a character.
UNDEFINED_1252 = (0x81, 0x8D, 0x8F, 0x90, 0x9D)


CP1252 = [chr(b) if b in UNDEFINED_1252 else bytes([b]).decode("cp1252")
          for b in range(256)]


def to_unicode(text):
    return "".join(CP1252[b] for b in text)


# ---------------------------------------------------------------- field kinds

def word(buf, off):
    v = buf[off] | (buf[off + 1] << 8)
    return v - 0x10000 if v & 0x8000 else v


def decimal(n):
    return str(n).encode("ascii")


def hextext(n):
    return ("%04X" % (n & 0xFFFFFFFF)).encode("ascii")


def gather(buf, off, width):
    return bytes(b for b in buf[off:off + width] if b != 0)


def text_field(buf, off, width):
    t = gather(buf, off, width)
    return t if t else BLANK


def device_field(buf, off, width):
    t = gather(buf, off, width)
    return t if t else NOT_INSTALLED


def floppy_field(buf, off, width):
    t = gather(buf, off, width)
    i = t.find(b"\xab")
    if i >= 0:
        t = t[:i] + b"\xbd" + t[i + 1:]
    if t == b"" or t == b"NONE":
        return NOT_INSTALLED
    return t


def gated_word(buf, off, suffix):
    if buf[off] == 0:
        return BLANK
    return decimal(word(buf, off)) + suffix


def gated_byte(buf, off):
    return BLANK if buf[off] == 0 else decimal(buf[off])


def port_field(buf, off, suffix):
    if buf[off] == 0:
        return BLANK
    return hextext(word(buf, off)) + suffix


def size_text(text, empty):
    return BLANK if text == empty else text


def capacity(buf, off):
    c, h, s = word(buf, off), buf[off + 2], buf[off + 3]
    b = c * h * s * 512
    if b > 999_999_999:
        scale, unit = 10**9, b" GB"
    else:
        scale, unit = 10**6, b" MB"
    if b <= 0:
        return BLANK
    # Hundredths, rounded to the nearest; a multiple of 512 never sits on a tie.
    hundredths = (b * 100 * 2 + scale) // (2 * scale)
    v = ("%d.%02d" % divmod(hundredths, 100)).rjust(4)
    return v.encode("ascii") + unit


BIOS_MAKERS = {0: b"Phoenix", 1: b"AMI", 2: b"Award"}


def decode62(s):
    t = {}
    t["LModel"] = text_field(s, 0, 25)
    t["LMfgNumber"] = text_field(s, 25, 14)
    t["LHardDrive"] = text_field(s, 52, 15)
    t["LDOSVer"] = text_field(s, 67, 13)
    t["LHD1"] = capacity(s, 80)
    t["LCyl"] = decimal(word(s, 80))
    t["LHD"] = decimal(s[82])
    t["LSec"] = decimal(s[83])
    t["LLZ"] = decimal(word(s, 84))
    t["LPre"] = decimal(word(s, 86))
    t["LHD2"] = capacity(s, 88)
    t["LCPU"] = text_field(s, 98, 13)
    t["LSpeed"] = gated_word(s, 111, b" MHz")
    t["LRAM"] = size_text(decimal(((word(s, 127) >> 4) & 0x3F) + 1) + b" MB", b"1 MB")
    t["LFloppy1"] = floppy_field(s, 129, 15)
    t["LFloppy2"] = floppy_field(s, 144, 15)
    t["LVideoCard"] = text_field(s, 184, 25)
    t["LVideoMemory"] = size_text(decimal((s[209] >> 4) & 0x0F) + b" MB", b"0 MB")
    for i, (name, suffix) in enumerate([
            ("LSerialPort1", b" (COM1)"), ("LSerialPort2", b" (COM2)"),
            ("LSerialPort3", b" (COM3)"), ("LSerialPort4", b" (COM4)"),
            ("LParPort1", b" (LPT1)"), ("LParPort2", b" (LPT2)"),
            ("LParPort3", b" (LPT3)")]):
        t[name] = port_field(s, 260 + 2 * i, suffix)
    t["LCDRom1"] = device_field(s, 274, 25)
    t["LFormat"] = text_field(s, 299, 13)
    t["LTVCard"] = device_field(s, 332, 24)
    t["LSoundCard"] = device_field(s, 357, 25)
    t["LSerNumber"] = text_field(s, 391, 25)
    t["LCacheMemory"] = size_text(decimal(word(s, 416)) + b" KB", b"0 KB")
    t["LScanner"] = device_field(s, 495, 16)
    t["LHDType"] = b"AUTO-CONFIGURE"
    assert len(t) == 33
    return t


def decode63(s):
    t = {}
    t["LModem"] = text_field(s, 3, 25)
    t["LModemPort"] = gated_byte(s, 68)
    t["LModemAddr"] = port_field(s, 69, b"")
    t["LModemInt"] = gated_byte(s, 72)
    t["LSoundInt"] = gated_byte(s, 171)
    t["LBIOSType"] = BIOS_MAKERS.get(s[238], decimal(s[238]))
    t["LMfgTime"] = text_field(s, 239, 24)
    t["LCDRom2"] = device_field(s, 267, 25)
    t["LMediaSelect"] = device_field(s, 294, 15)
    t["LRadioCard"] = device_field(s, 320, 15)
    t["LKeyboard"] = text_field(s, 352, 15)
    t["LRemote"] = device_field(s, 367, 35)
    t["LCaseType"] = text_field(s, 402, 35)
    t["LSystem"] = text_field(s, 437, 15)
    t["LNetworkCard"] = device_field(s, 469, 10)
    t["LZip1"] = b"IOMega ZIP 100" if s[479] & 0x04 == 0x04 else NOT_INSTALLED
    t["LZip2"] = NOT_INSTALLED
    assert len(t) == 17
    return t


def decode(s62, s63):
    t = decode62(s62)
    t.update(decode63(s63))
    assert sorted(t) == sorted(DISPLAY_ORDER)
    return {name: to_unicode(t[name]) for name in DISPLAY_ORDER}


# ------------------------------------------------------------- field extents

# (sector, offset, width) of every byte range a field reads.
FIELDS = [
    (62, 0, 25), (62, 25, 14), (62, 52, 15), (62, 67, 13), (62, 80, 2),
    (62, 82, 1), (62, 83, 1), (62, 84, 2), (62, 86, 2), (62, 88, 8),
    (62, 80, 8), (62, 98, 13), (62, 111, 2), (62, 127, 2), (62, 129, 15),
    (62, 144, 15), (62, 184, 25), (62, 209, 1), (62, 260, 2), (62, 262, 2),
    (62, 264, 2), (62, 266, 2), (62, 268, 2), (62, 270, 2), (62, 272, 2),
    (62, 274, 25), (62, 299, 13), (62, 332, 24), (62, 357, 25),
    (62, 391, 25), (62, 416, 2), (62, 495, 16),
    (63, 3, 25), (63, 68, 1), (63, 69, 2), (63, 72, 1), (63, 171, 1),
    (63, 238, 1), (63, 239, 24), (63, 267, 25), (63, 294, 15), (63, 320, 15),
    (63, 352, 15), (63, 367, 35), (63, 402, 35), (63, 437, 15),
    (63, 469, 10), (63, 479, 1),
]

# ---------------------------------------------------------------- generators


def put(sector, off, data):
    sector[off:off + len(data)] = data


def le16(v):
    v &= 0xFFFF
    return bytes([v & 0xFF, v >> 8])


def ascii_padded(rng, text, width):
    data = text.encode("latin-1")[:width]
    pad = rng.choice([b"\0", b" "])
    return data + pad * (width - len(data))


def plausible(rng):
    s62, s63 = bytearray(SECTOR), bytearray(SECTOR)
    if rng.random() < 0.5:  # unread bytes hold junk on some machines
        s62, s63 = bytearray(rng.randbytes(SECTOR)), bytearray(rng.randbytes(SECTOR))
    words = ["Vandrelle", "Tower", "486DX2", "Pentium", "ATI Mach64",
             "SoundBlaster 16", "Mitsumi", "Quantum LPS", "3.5\" 1.44MB",
             "5\xab\" 1.2MB", "NONE", "none", "Cirrus", "US 101", "Mini",
             "Hayes 14400", "NE2000", "Café", "Größe", "\x80uro"]
    for sector, off, width in FIELDS:
        if width >= 10:
            s = s62 if sector == 62 else s63
            text = rng.choice(words) if rng.random() < 0.8 else ""
            put(s, off, ascii_padded(rng, text, width))
    cyl, heads, secs = rng.choice([(1023, 16, 63), (620, 64, 63), (977, 5, 17),
                                   (4092, 16, 63), (16383, 16, 63), (0, 0, 0)])
    put(s62, 80, le16(cyl) + bytes([heads, secs]) + le16(cyl + 1) + le16(rng.choice([0, -1, 300])))
    put(s62, 88, le16(rng.randrange(0, 16384)) + bytes([rng.randrange(17), rng.choice([0, 17, 63])]) + le16(rng.randrange(65536)) + le16(rng.randrange(65536)))
    put(s62, 111, le16(rng.choice([0, 25, 33, 66, 100, 133, 200])))
    put(s62, 127, le16((rng.randrange(64) << 4) | rng.randrange(16) | (rng.randrange(64) << 10)))
    s62[209] = (rng.randrange(16) << 4) | rng.randrange(16)
    for i, p in enumerate([0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x378, 0x278, 0x3BC]):
        put(s62, 260 + 2 * i, le16(p if rng.random() < 0.6 else 0))
    put(s62, 416, le16(rng.choice([0, 64, 128, 256, 512])))
    s63[68] = rng.choice([0, 1, 2, 3, 4])
    put(s63, 69, le16(rng.choice([0, 0x3F8, 0x2F8, 0x3E8, 0x2E8])))
    s63[72] = rng.choice([0, 3, 4, 5, 10])
    s63[171] = rng.choice([0, 5, 7, 10])
    s63[238] = rng.choice([0, 1, 2, 3, 200])
    s63[479] = rng.randrange(256)
    return s62, s63


def absence(s62, s63):
    """How a record that is not there looks: "all zero", "all 0xFF" or None."""
    for fill, text in ((0x00, "all zero"), (0xFF, "all 0xFF")):
        if all(b == fill for b in s62) and all(b == fill for b in s63):
            return text
    return None


def edge_cases():
    """Named records at the values where the decoding rules turn."""
    cases = []

    def case(name, patches62=(), patches63=(), fill=0):
        s62, s63 = bytearray([fill] * SECTOR), bytearray([fill] * SECTOR)
        for off, data in patches62:
            put(s62, off, data)
        for off, data in patches63:
            put(s63, off, data)
        cases.append((name, s62, s63))

    case("all-zero")
    case("all-ff", fill=0xFF)
    # One byte off either empty pattern is a record like any other.
    case("nearly-all-zero", [], [(511, b"\x01")])
    case("nearly-all-ff", [(0, b"\xfe")], fill=0xFF)
    case("text-zero-inside", [(0, b"AB\0\0CD")], [(3, b"AB\0\0CD")])
    case("text-spaces-only", [(0, b" " * 25), (274, b" " * 25)], [(267, b" " * 25), (3, b" " * 25)])
    for v in (200, 256, 0x8001, 0x00FF, 0x7FFF, 0xFF01):
        case("speed-%04x" % v, [(111, le16(v))])
    for v in (0x03F8, 0x02F8, 0x0100, 0xFF01, 0x8001, 0x0001, 0x7FFF):
        case("ports-%04x" % v, [(260 + 2 * i, le16(v)) for i in range(7)], [(69, le16(v))])
    for bits in (0, 1, 15, 62, 63):
        for junk in (0, 0xF, 0xFC00 | 0xF):
            case("ram-%d-%x" % (bits, junk), [(127, le16((bits << 4) | junk))])
    for v in (0x00, 0x0F, 0x10, 0x20, 0xF0, 0xFF):
        case("video-%02x" % v, [(209, bytes([v]))])
    for v in (256, 0, 0x8000, 0xFFFF, 1, 0x7FFF):
        case("cache-%04x" % v, [(416, le16(v))])
    geometries = [(31502, 1, 62), (15625, 125, 1), (32767, 255, 255),
                  (1, 1, 1), (0x8000, 16, 63), (0xFFFF, 255, 255),
                  (1023, 0, 63), (1023, 16, 0), (0, 16, 63),
                  (1023, 16, 63), (620, 64, 63), (1953, 1, 1),
                  (1954, 1, 1), (19531, 100, 1), (19532, 100, 1),
                  (3, 1, 3), (9, 1, 1)]
    for c, h, s in geometries:
        rec = le16(c) + bytes([h, s])
        case("capacity-%d-%d-%d" % (c, h, s),
             [(80, rec + b"\xff" * 4), (88, rec + b"\x5a\xa5\x01\x80")])
    for data in (b"3\xab 1.44", b"\xab\xab", b"NONE", b"None", b"NONE ",
                 b" NONE", b"N\0O\0N\0E", b"\xab", b"NON\xabE", b"\xbd\xab"):
        case("floppy-" + data.hex(), [(129, data), (144, data)])
    for v in (0, 1, 2, 3, 255, 128):
        case("bios-%d" % v, [], [(238, bytes([v]))])
    for v in (0x02F8, 0x00E8, 0x0300, 0xE800, 0xE801):
        case("modemaddr-%04x" % v, [], [(69, le16(v))])
    for v in (0, 2, 5, 10, 255):
        case("gated-%d" % v, [], [(68, bytes([v])), (72, bytes([v])), (171, bytes([v]))])
    for v in (0x04, 0x05, 0xFF, 0x00, 0x03, 0xFB):
        case("zip-%02x" % v, [], [(479, bytes([v]))])
    # Bytes that JSON and the code page treat specially, in a text field.
    specials = bytes([0x22, 0x5C, 0x2F, 0x01, 0x09, 0x0A, 0x0D, 0x1B, 0x1F,
                      0x7F, 0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0xA0,
                      0xAD, 0xFF, 0xE9])
    case("json-specials", [(0, specials[:25])], [(367, specials + b"xyz")])
    for b in range(1, 256):
        case("byte-%02x" % b, [(98, bytes([b]) * 13), (0, bytes([b]))],
             [(402, bytes([b]) * 3)])
    return cases


def single_field(rng):
    """One field carries a pattern; the rest is zero, FFh or random."""
    fill = rng.choice(["zero", "ff", "random"])
    if fill == "random":
        s62, s63 = bytearray(rng.randbytes(SECTOR)), bytearray(rng.randbytes(SECTOR))
    else:
        s62, s63 = (bytearray([0xFF if fill == "ff" else 0] * SECTOR) for _ in range(2))
    sector, off, width = rng.choice(FIELDS)
    s = s62 if sector == 62 else s63
    pattern = rng.choice(["random", "zero", "ff", "one", "high", "low7"])
    for i in range(off, off + width):
        if pattern == "random":
            s[i] = rng.randrange(256)
        elif pattern == "zero":
            s[i] = 0
        elif pattern == "ff":
            s[i] = 0xFF
        elif pattern == "one":
            s[i] = 0
        elif pattern == "high":
            s[i] = rng.randrange(0x80, 0x100)
        else:
            s[i] = rng.randrange(0x80)
    if pattern == "one":
        s[rng.randrange(off, off + width)] = rng.randrange(1, 256)
    return s62, s63


def random_record(rng):
    return (bytearray(rng.randbytes(SECTOR)), bytearray(rng.randbytes(SECTOR)))


# ------------------------------------------------------------------- writing

def write_dump(path, s62, s63):
    with open(path, "wb") as f:
        f.write(s62)
        f.write(s63)


def write_disk(path, s62, s63, rng):
    size = DISK_MIN + rng.choice([0, 0, 1, 511, 512, 7 * SECTOR, 1 << 20])
    with open(path, "wb") as f:
        f.truncate(size)
        # Junk right around the two sectors shows a read that is off by one.
        f.seek(SECTOR62_OFFSET - SECTOR)
        f.write(rng.randbytes(SECTOR))
        f.write(s62)
        f.write(s63)
        f.write(rng.randbytes(min(SECTOR, size - DISK_MIN)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("--seed", type=int, default=20261222)
    ap.add_argument("--count", type=int, default=3000)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    tool = os.path.abspath(args.tool)

    records = edge_cases()
    n = args.count
    for i in range(n // 3):
        records.append(("random-%d" % i, *random_record(rng)))
    for i in range(n // 3):
        records.append(("plausible-%d" % i, *plausible(rng)))
    for i in range(n - 2 * (n // 3)):
        records.append(("field-%d" % i, *single_field(rng)))

    tmp = tempfile.mkdtemp(prefix="vandrelle-crosscheck-")
    sources = []  # (path as given, record index)
    # Names a shell would quote, and non-ASCII ones, for the "source" key.
    odd_names = ["with space", 'quote"d', "back\\slash", "tab\there",
                 "caf\u00e9", "line\nbreak", "\u00fcber-\u20ac"]
    for i, (name, s62, s63) in enumerate(records):
        as_disk = i % 4 == 3 or name.startswith("all-")
        stem = "r%05d" % i
        if i < len(odd_names):
            stem += "-" + odd_names[i]
        path = stem + (".img" if as_disk else ".bin")
        full = os.path.join(tmp, path)
        if as_disk:
            write_disk(full, s62, s63, rng)
        else:
            write_dump(full, s62, s63)
        sources.append((path, i))
        if name.startswith("all-") or name.startswith("capacity-"):
            # The same record the other way too.
            other = stem + "-b" + (".bin" if as_disk else ".img")
            if as_disk:
                write_dump(os.path.join(tmp, other), s62, s63)
            else:
                write_disk(os.path.join(tmp, other), s62, s63, rng)
            sources.append((other, i))

    failures = []
    mismatches = 0

    def check(options, subset, hidden):
        nonlocal mismatches
        proc = subprocess.run([tool, "--json"] + options + ["--"] + [p for p, _ in subset],
                              cwd=tmp, capture_output=True)
        what = " ".join(["--json"] + options)
        if proc.returncode != 0:
            failures.append("%s: exit status %d" % (what, proc.returncode))
        # A record no maker wrote (both sectors all zero, or both all 0xFF) is
        # noted on stderr, one line per such source; nothing else goes there.
        notes = []
        for path, index in subset:
            fill = absence(*records[index][1:])
            if fill:
                notes.append("vandrelle-dump: %s: sectors 62 and 63 are empty (%s): "
                             "this disk holds no maker's record\n" % (path, fill))
        if proc.stderr.decode("utf-8", "replace") != "".join(notes):
            failures.append("%s: stderr %r" % (what, proc.stderr[:500]))
        lines = proc.stdout.split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        else:
            failures.append("%s: output does not end with a newline" % what)
        if len(lines) != len(subset):
            failures.append("%s: %d lines for %d sources" % (what, len(lines), len(subset)))
        for (path, index), line in zip(subset, lines):
            name, s62, s63 = records[index]
            try:
                pairs = json.loads(line.decode("utf-8"), object_pairs_hook=list)
            except (UnicodeDecodeError, ValueError) as e:
                failures.append("%s: %s (%s): not a JSON line: %s" % (what, path, name, e))
                continue
            keys = [k for k, _ in pairs]
            if keys != ["source", "format", "record"] + DISPLAY_ORDER:
                failures.append("%s: %s (%s): keys %r" % (what, path, name, keys))
                continue
            got = dict(pairs)
            if got["source"] != path:
                failures.append("%s: %s: source given as %r" % (what, path, got["source"]))
            record = "absent" if absence(s62, s63) else "present"
            if got["record"] != record:
                failures.append("%s: %s (%s): record %r, expected %r"
                                % (what, path, name, got["record"], record))
            if got["format"] != ("raw" if path.endswith(".img") else "dump"):
                failures.append("%s: %s: format given as %r" % (what, path, got["format"]))
            want = decode(s62, s63)
            for field in hidden:
                want[field] = "(hidden)"
            for field in DISPLAY_ORDER:
                if got[field] != want[field]:
                    mismatches += 1
                    if mismatches <= 40:
                        failures.append("%s: %s (%s) %s: tool %r, expected %r"
                                        % (what, path, name, field, got[field], want[field]))

    check([], sources, ())
    # Hiding the two numbers touches no other field.
    check(["--sanitize"], sources[::10], ("LSerNumber", "LMfgNumber"))

    if args.keep:
        print("images kept in", tmp)
    else:
        for path, _ in sources:
            os.unlink(os.path.join(tmp, path))
        os.rmdir(tmp)

    if failures:
        for f in failures:
            print("FAIL:", f)
        print("%d field mismatches over %d sources" % (mismatches, len(sources)))
        return 1
    print("%d sources, %d fields each: all agree" % (len(sources), len(DISPLAY_ORDER)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
