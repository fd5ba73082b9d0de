#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every container fixture, through the real programs.

  images_test.py dump VANDRELLE-DUMP   one call over all fixtures gives raw.img's
                                       fifty fields for each, with its format; the
                                       damaged and refused ones give one error line
                                       each; a raw decode loads no format library
  images_test.py view VANDRELLE-VIEW   the window opens on every fixture
  images_test.py fields VANDRELLE-VIEW VANDRELLE-DUMP SCREEN-READER
                                       a screen reader reads in the window the
                                       fields vandrelle-dump gives, on one image of
                                       each form that reads through other files
  images_test.py bounds VANDRELLE-DUMP [unlimited]
                                       the streams of bound_fixtures.py read or are
                                       refused as it says, also with no more than
                                       256 MiB of address space (not under the
                                       sanitizers, which reserve far more: unlimited)

The fixtures are made at test time by make_fixtures.py from demo/sample-record.bin.
"""

import json
import os
import resource
import subprocess
import sys
import tempfile

import bound_fixtures

HERE = os.path.dirname(os.path.abspath(__file__))
RECORD = os.path.join(HERE, "..", "..", "demo", "sample-record.bin")
SETTLE = os.path.join(HERE, "..", "support", "settle.sh")
LIBRARIES = ("libvhdi.so", "libvmdk.so", "libewf.so", "libarchive.so", "libz.so", "libzstd.so")


def make_fixtures(out):
    subprocess.run([sys.executable, os.path.join(HERE, "make_fixtures.py"), out, RECORD],
                   check=True)
    rows = {"good": [], "absent": [], "damaged": [], "refused": [], "qemu": [], "cut": []}
    with open(os.path.join(out, "manifest.txt")) as f:
        for line in f:
            kind, file, value = line.rstrip("\n").split("\t")
            rows[kind].append((file, value))
    return rows


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, cwd, env=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, env=env)


def subject(file):
    """What messages call a SOURCE: an archive's entry (inside/*) as ARCHIVE: ENTRY."""
    archive, named, entry = file.partition("//")
    return archive + ": " + entry if named and archive.startswith("inside/") else file


def check_dump(tool, out, rows, failures):
    # The qcow and qcow2 variants that qemu-img reads the record from.
    good = rows["good"] + [
        (file, "qcow" if file.endswith(".qcow") else "qcow2") for file, expect in rows["qemu"]
        if contents(os.path.join(out, expect)) == contents(RECORD)]
    files = [f for f, _ in good]
    proc = run([tool, "--json", "--"] + files, out)
    if proc.returncode != 0 or proc.stderr:
        failures.append("--json over the fixtures: status %d, stderr %r"
                        % (proc.returncode, proc.stderr.decode(errors="replace")))
    lines = proc.stdout.decode().splitlines()
    if len(lines) != len(good):
        failures.append("%d lines for %d fixtures" % (len(lines), len(good)))
        return
    objects = [json.loads(line, object_pairs_hook=list) for line in lines]
    raw = objects[0][3:]
    if len(raw) != 50 or raw[0][0] != "LModel" or raw[0][1] == " ":
        failures.append("raw.img does not decode to the sample record: %r" % raw[:2])
    for (file, fmt), obj in zip(good, objects):
        if obj[:3] != [("source", file), ("format", fmt), ("record", "present")]:
            failures.append("%s: begins %r, not source, format %s and record" % (file, obj[:3], fmt))
        if obj[3:] != raw:
            diff = [k for (k, v), (_, w) in zip(obj[3:], raw) if v != w]
            failures.append("%s (%s): fields differ from raw.img: %s" % (file, fmt, diff[:5]))

    # The report names the format on its first line.
    proc = run([tool, "--"] + files, out)
    heads = [l for l in proc.stdout.decode().splitlines() if l.startswith("Source")]
    want = ["Source          %s (%s)" % (f, fmt) for f, fmt in good]
    if heads != want:
        failures.append("report first lines: %r, wanted %r" % (heads[:3], want[:3]))

    # Images of a disk without a record: read in their format, the absence noted.
    for file, fmt in rows["absent"]:
        proc = run([tool, "--json", "--", file], out)
        obj = json.loads(proc.stdout.decode() or "[]", object_pairs_hook=list)
        if proc.returncode != 0 or obj[:3] != [("source", file), ("format", fmt),
                                               ("record", "absent")]:
            failures.append("%s: status %d, begins %r, not format %s and no record"
                            % (file, proc.returncode, obj[:3], fmt))

    # Damaged and refused images: an error line each, and nothing else.
    bad = rows["damaged"] + rows["refused"]
    proc = run([tool, "--"] + [f for f, _ in bad], out)
    errors = proc.stderr.decode(errors="replace").splitlines()
    if proc.returncode != 1 or proc.stdout:
        failures.append("damaged images: status %d, stdout %r" % (proc.returncode, proc.stdout[:200]))
    if len(errors) != len(bad):
        failures.append("%d error lines for %d damaged or refused images:\n  %s"
                        % (len(errors), len(bad), "\n  ".join(errors)))
    for (file, value), line in zip(bad, errors):
        prefix = "vandrelle-dump: %s: " % subject(file)
        kind = "damaged" if (file, value) in rows["damaged"] else "refused"
        if not line.startswith(prefix):
            failures.append("%s: error line %r" % (file, line))
        elif kind == "damaged" and not line.startswith(prefix + value + " image: "):
            failures.append("%s: error line does not name the format %s: %r" % (file, value, line))
        elif kind == "refused" and value not in line:
            failures.append("%s: error line does not say %r: %r" % (file, value, line))

    # Without libmagic's database there is no second opinion: a file system
    # that only libmagic names is read as the raw image it might be.
    proc = run([tool, "--json", "--", "refused/ext4.img"], out,
               dict(os.environ, MAGIC=os.path.join(out, "no-such-database")))
    if proc.returncode != 0 or b'"format":"raw"' not in proc.stdout:
        failures.append("ext4.img without libmagic's database: status %d, %r"
                        % (proc.returncode, (proc.stdout + proc.stderr)[:200]))

    # A raw image, a dump, a VDI, a qcow2 without compressed clusters, a split
    # raw image and a Clonezilla folder load none of the format libraries; a
    # VHD loads libvhdi alone, a compressed qcow2 its decompressor alone.
    env = dict(os.environ, LD_DEBUG="libs")
    with open(os.path.join(out, "record.bin"), "wb") as f:
        with open(RECORD, "rb") as r:
            f.write(r.read())
    for files, wanted in ((["raw.img", "record.bin", "static.vdi", "v3.qcow2", "bochs/growing.img",
                            "split/tiny/xaa", "clonezilla/dos63"], ()),
                          (["fixed.vhd"], ("libvhdi.so",)),
                          (["v3c.qcow2", "qcow/v1-zlib.qcow"], ("libz.so",)),
                          (["qcow/zstd-64k.qcow2"], ("libzstd.so",))):
        proc = run([tool, "--json", "--"] + files, out, env)
        loaded = tuple(lib for lib in LIBRARIES if lib.encode() in proc.stderr)
        if proc.returncode != 0 or loaded != wanted:
            failures.append("%s: status %d, loaded %r, wanted %r"
                            % (files, proc.returncode, loaded, wanted))


def run_views(view, out, sources, failures, **environment):
    """vandrelle-view on each SOURCE at once (with `environment` added to ours), until
    each has read it and waits in its event loop (the window up, or an error box), or
    has ended: for each, (SOURCE, whether it still ran, its exit status, what it
    printed on stdout and stderr)."""
    runtime = os.path.join(out, "runtime")
    os.makedirs(runtime, 0o700, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, **environment)
    started = []
    for source in sources:
        logs = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        proc = subprocess.Popen([view, "--", source], cwd=out, env=env, stdin=subprocess.DEVNULL,
                                stdout=logs[0], stderr=logs[1])
        started.append((source, proc, logs))
    settle = subprocess.run(["bash", SETTLE, "-t", "120"] + [str(p.pid) for _, p, _ in started])
    if settle.returncode != 0:
        failures.append("vandrelle-view still busy after 120 s (settle named which)")
    results = []
    for source, proc, (out_log, err_log) in started:
        alive = proc.poll() is None
        if alive:
            proc.kill()
        proc.wait()
        out_log.seek(0)
        err_log.seek(0)
        results.append((source, alive, proc.returncode, out_log.read() + err_log.read()))
    return results


def check_view(view, out, rows, failures):
    # A damaged image beside them shows that an error would be seen.
    damaged = rows["damaged"][0][0]
    for file, alive, status, said in run_views(view, out, [f for f, _ in rows["good"]] + [damaged],
                                               failures):
        if file == damaged:
            if not said.startswith(("vandrelle-view: %s: " % file).encode()):
                failures.append("vandrelle-view %s: printed %r, not its error" % (file, said))
        elif not alive or said:
            failures.append("vandrelle-view %s: %s, printed %r"
                            % (file, "running" if alive else "exited %d" % status, said[:300]))


# One of each form whose sectors come from more than one file, or from
# another file than the SOURCE: the window reads them as vandrelle-dump does.
THROUGH_OTHER_FILES = ("bochs/straddle.img.redolog", "bochs/stack/disk2", "vhd/straddle.vhd",
                       "vhd/top.vhd", "vhd/where/relative.vhd", "vdi/straddle.vdi", "vdi/top.vdi")
SKIPPED = 77


def check_fields(programs, out, rows, failures):
    view, dump, reader = programs
    good = [f for f, _ in rows["good"]]
    for file in THROUGH_OTHER_FILES:
        if file not in good:
            failures.append("%s: no such good fixture" % file)
            continue
        proc = run(["bash", reader, view, dump, os.path.join(out, file)], out)
        if proc.returncode == SKIPPED:
            print(proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace"))
            sys.exit(SKIPPED)
        if proc.returncode != 0:
            failures.append("%s: the screen reader read otherwise:\n%s" % (
                file, (proc.stdout + proc.stderr).decode(errors="replace")[-2000:]))


# What vandrelle-dump may take to read a compressed image: about 45 MiB of
# its own with libarchive loaded, the 128 MiB of the largest zstd window and
# room to spare; well short of what a hostile header asks (512 MiB and more).
ADDRESS_SPACE = 256 * 1024 * 1024


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def check_bounds(tool, out, unlimited, failures):
    record = contents(RECORD)
    with open(os.path.join(out, "raw.img"), "wb") as f:
        f.write(bound_fixtures.image(record, 3 * 1024 * 1024))
    rows = {"good": [], "unreached": [], "refused": []}
    for kind, file, value in bound_fixtures.make(out, os.path.join(out, "raw.img"), record):
        rows[kind].append((file, value))
    want = json.loads(run([tool, "--json", "--", "raw.img"], out).stdout,
                      object_pairs_hook=list)[3:]
    for limit in (None,) if unlimited else (None, limited):
        where = "" if limit is None else " in %d MiB" % (ADDRESS_SPACE >> 20)
        for kind in rows:
            for file, value in rows[kind]:
                proc = subprocess.run([tool, "--json", "--", file], cwd=out, capture_output=True,
                                      preexec_fn=limit)
                said = proc.stderr.decode(errors="replace")
                if kind != "refused":
                    obj = json.loads(proc.stdout or "[]", object_pairs_hook=list)
                    if proc.returncode != 0 or obj[:2] != [("source", file), ("format", value)] \
                            or obj[3:] != want:
                        failures.append("%s%s: status %d, %r, not raw.img's record as %s"
                                        % (file, where, proc.returncode, said[:300], value))
                elif proc.returncode != 1 or proc.stdout or said.count("\n") != 1 \
                        or value not in said:
                    failures.append("%s%s: status %d, said %r, not %r"
                                    % (file, where, proc.returncode, said[:300], value))
    return rows


def main():
    mode = sys.argv[1]
    programs = [os.path.abspath(p) for p in sys.argv[2:] if p != "unlimited"]
    failures = []
    with tempfile.TemporaryDirectory(prefix="vandrelle-images-") as out:
        if mode == "bounds":
            rows = check_bounds(programs[0], out, "unlimited" in sys.argv[3:], failures)
        else:
            rows = make_fixtures(out)
            if mode == "fields":
                check_fields(programs, out, rows, failures)
            else:
                (check_dump if mode == "dump" else check_view)(programs[0], out, rows, failures)
    for f in failures:
        print("FAIL:", f)
    print("%s: %d fixtures, %d failures" % (mode, len(rows["good"]), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
