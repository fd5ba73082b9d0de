# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the tests of the installed vandrelle-dump share: the program, the installed
sample record and the values it was written with, raw images made from it, and
checks that are all reported before the test fails."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

DUMP = "/usr/bin/vandrelle-dump"
SAMPLE = "/usr/share/doc/vandrelle/examples/sample-record.bin"
RECORD_OFFSET = 31232  # sector 62 of a raw disk
IMAGE_SIZE = 1 << 20
# What a JSON record says beside the fifty fields.
ABOUT = ("source", "entry", "format", "record")

# (caption in the report, name in JSON, value): fields from every panel, the
# cp437 one-half sign and the computed capacity among them.
KNOWN = [
    ("Model", "LModel", "Vandrelle 4100 Tower"),
    ("Mfg's Number", "LMfgNumber", "VT-4100-0042"),
    ("Serial Number", "LSerNumber", "SN 94-118-20671"),
    ("Mfg Time", "LMfgTime", "1995-03-14 10:22"),
    ("CPU", "LCPU", "486DX4"),
    ("Speed", "LSpeed", "100 MHz"),
    ("RAM", "LRAM", "16 MB"),
    ("BIOS Type", "LBIOSType", "AMI"),
    ("Video Memory", "LVideoMemory", "2 MB"),
    ("Comm Addr", "LModemAddr", "02E8"),
    ("Serial Port 1", "LSerialPort1", "03F8 (COM1)"),
    ("Parallel Port 1", "LParPort1", "0378 (LPT1)"),
    ("Hard Drive", "LHardDrive", "540 MB IDE"),
    ("", "LHD1", "540.87 MB"),
    ("Cyl", "LCyl", "1048"),
    ("Sec", "LSec", "63"),
    ("Floppy A:", "LFloppy1", '3\u00bd" 1.44 MB'),
    ("Floppy B:", "LFloppy2", "Not Installed"),
    ("Zip Drive 1", "LZip1", "IOMega ZIP 100"),
]

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)
    return ok


def dump(*args):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run([DUMP, *args], capture_output=True, text=True, env=env)


def records(result):
    return [json.loads(line) for line in result.stdout.splitlines()]


def fields(record):
    return {k: v for k, v in record.items() if k not in ABOUT}


def sample_sectors():
    with open(SAMPLE, "rb") as f:
        return f.read()


def raw_image(path, sectors=None):
    """A 1 MiB raw disk, with SECTORS as its sectors 62 and 63 (all zero without)."""
    with open(path, "wb") as f:
        f.truncate(IMAGE_SIZE)
        if sectors:
            f.seek(RECORD_OFFSET)
            f.write(sectors)
    return path


def qemu_img(*args):
    subprocess.run(["qemu-img", *args], check=True)


def run(*groups):
    """Runs each group of checks in a folder of its own; exits 1 if any check failed."""
    check(shutil.which("vandrelle-dump") == DUMP, "vandrelle-dump is the installed one, in /usr/bin")
    top = tempfile.mkdtemp(dir=os.environ.get("AUTOPKGTEST_TMP"))
    try:
        for group in groups:
            folder = os.path.join(top, group.__name__)
            os.mkdir(folder)
            print(f"== {group.__name__}")
            group(folder)
    finally:
        shutil.rmtree(top)
    if failures:
        sys.exit(f"{len(failures)} checks failed")
