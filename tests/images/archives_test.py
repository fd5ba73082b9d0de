#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every archive fixture, through the real programs.

  archives_test.py dump VANDRELLE-DUMP   each disk image in each archive gives the
                                         fifty fields of the raw image it came from,
                                         in the report and in --json, one record an
                                         image, in any locale; ARCHIVE//ENTRY gives
                                         one; the others are one error line each
  archives_test.py view VANDRELLE-VIEW   the window opens on each archive and on each
                                         ARCHIVE//ENTRY, says which image it shows
                                         when there are several, and the others give
                                         their error

The fixtures are made at test time by make_archives.py from demo/sample-record.bin.
"""

import json
import os
import subprocess
import sys
import tempfile

from images_test import RECORD, contents, run, run_views

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT_HEAD = "Source          "


def make_fixtures(out):
    subprocess.run([sys.executable, os.path.join(HERE, "make_archives.py"), out, RECORD],
                   check=True)
    entries, refused = [], []
    with open(os.path.join(out, "archives", "manifest.txt"), encoding="utf-8") as f:
        for line in f:
            kind, source, *rest = line.rstrip("\n").split("\t")
            if kind == "entry":
                entries.append((source, json.loads(rest[0]), rest[1], rest[2]))
            else:
                refused.append((source, json.loads(rest[0])))
    return entries, refused


def archives_of(entries):
    """The archives in the order the manifest names them, each with its images."""
    held = {}
    for archive, name, fmt, image in entries:
        held.setdefault(archive, {})[name] = (fmt, image)
    return held


def raw_control(text, newline=False):
    """A control a terminal would act on; in a report, newlines end lines."""
    return any(ord(c) < 0x20 and not (newline and c == "\n") or ord(c) == 0x7F for c in text)


def reports(text):
    """A report per record: its first line, and the rest."""
    out = []
    for part in text.split("\n" + REPORT_HEAD):
        head, _, rest = (part if part.startswith(REPORT_HEAD) else REPORT_HEAD + part) \
            .partition("\n")
        out.append((head, rest))
    return out


def check_dump(tool, out, entries, refused, failures):
    held = archives_of(entries)
    images = sorted({image for _, _, _, image in entries})
    # The anchors: each raw image alone.
    proc = run([tool, "--json", "--"] + images, out)
    anchors = {image: json.loads(line, object_pairs_hook=list)[3:]
               for image, line in zip(images, proc.stdout.decode().splitlines())}
    if len(anchors) != len(images) or any(len(v) != 50 for v in anchors.values()):
        failures.append("the raw images do not decode: %r" % proc.stderr)
        return
    proc = run([tool, "--"] + images, out)
    anchor_reports = dict(zip(images, (rest for _, rest in reports(proc.stdout.decode()))))

    # One call over every archive, in any locale: one record for each image in it.
    outputs = []
    for locale in ("C", "C.UTF-8"):
        env = dict(os.environ, LC_ALL=locale)
        proc = run([tool, "--json", "--"] + list(held), out, env)
        outputs.append(proc.stdout)
        if proc.returncode != 0 or proc.stderr:
            failures.append("--json over the archives (LC_ALL=%s): status %d, stderr %r"
                            % (locale, proc.returncode, proc.stderr.decode(errors="replace")))
    if outputs[0] != outputs[1]:
        failures.append("the locale changes what --json says of the archives")
    seen = {}
    for line in outputs[0].decode().splitlines():
        obj = json.loads(line, object_pairs_hook=list)
        keys = [k for k, _ in obj[:4]]
        if keys != ["source", "entry", "format", "record"]:
            failures.append("a record begins %r" % obj[:4])
            continue
        archive, name, fmt = obj[0][1], obj[1][1], obj[2][1]
        seen.setdefault(archive, []).append(name)
        want = held.get(archive, {}).get(name)
        if want is None:
            failures.append("%s: an entry %r that is no disk image of it" % (archive, name))
            continue
        if fmt != want[0] or obj[3][1] != "present":
            failures.append("%s: %r read as %s, %s; wanted %s" % (archive, name, fmt, obj[3][1],
                                                                 want[0]))
        if obj[4:] != anchors[want[1]]:
            diff = [k for (k, v), (_, w) in zip(obj[4:], anchors[want[1]]) if v != w]
            failures.append("%s: %r: fields differ from %s: %s" % (archive, name, want[1],
                                                                 diff[:5]))
    for archive, names in held.items():
        if sorted(seen.get(archive, [])) != sorted(names):
            failures.append("%s: records for %r, wanted %r" % (archive, seen.get(archive),
                                                             sorted(names)))
    if len(seen.get("archives/three.zip", [])) != 3:
        failures.append("a batch over a zip of three images: %r" % seen.get("archives/three.zip"))

    # The report: each record's first line names the archive and the entry.
    for archive, names in held.items():
        proc = run([tool, "--", archive], out)
        text = proc.stdout.decode()
        got = reports(text)
        if proc.returncode != 0 or len(got) != len(names) or raw_control(text, newline=True):
            failures.append("%s: status %d, %d reports for %d images, raw controls %s"
                            % (archive, proc.returncode, len(got), len(names),
                               raw_control(text, newline=True)))
            continue
        # A name with controls shows them escaped, however the terminal text
        # spells escapes; the others show as they are.
        plain = {REPORT_HEAD + archive + ": " + n + " (%s)" % f: i
                 for n, (f, i) in names.items() if not raw_control(n)}
        escaped = [i for n, (f, i) in names.items() if raw_control(n)]
        for head, rest in got:
            image = plain.pop(head, None)
            if image is None and escaped and head.startswith(REPORT_HEAD + archive + ": "):
                image = escaped.pop()
            if image is None:
                failures.append("%s: a report begins %r" % (archive, head))
            elif rest != anchor_reports[image]:
                failures.append("%s: the report under %r differs from %s's" % (archive, head,
                                                                              image))

    # ARCHIVE//ENTRY: that entry alone, whatever its name holds.
    for archive, names in held.items():
        for name, (fmt, image) in names.items():
            proc = run([tool, "--json", "--", archive + "//" + name], out)
            lines = proc.stdout.decode().splitlines()
            obj = json.loads(lines[0], object_pairs_hook=list) if len(lines) == 1 else []
            if proc.returncode != 0 or obj[:3] != [("source", archive), ("entry", name),
                                                   ("format", fmt)] or obj[4:] != anchors[image]:
                failures.append("%s//%r: status %d, %d records, begins %r"
                                % (archive, name, proc.returncode, len(lines), obj[:3]))

    # Refused: an error line each, and nothing else.
    proc = run([tool, "--"] + [s for s, _ in refused], out)
    errors = proc.stderr.decode(errors="replace").splitlines()
    if proc.returncode != 1 or proc.stdout or len(errors) != len(refused):
        failures.append("refused archives: status %d, stdout %r, %d error lines for %d:\n  %s"
                        % (proc.returncode, proc.stdout[:200], len(errors), len(refused),
                           "\n  ".join(errors)))
        return
    for (source, words), line in zip(refused, errors):
        if not line.startswith("vandrelle-dump: %s: " % source) or words not in line:
            failures.append("%s: error line %r does not say %r" % (source, line, words))

    # The sectors of a SOURCE that holds one image can be saved, those of the
    # entry's own image; of one that holds three, not, and nothing is written.
    for source, image in (("archives/one.zip", "archives/raw.img"), ("archives/three.zip", None),
                          ("archives/three.zip//games/c.img", "archives/c.img"),
                          ("archives/qcow2.7z//disk.qcow2", "archives/raw.img")):
        target = os.path.join(out, "saved.bin")
        if os.path.exists(target):
            os.remove(target)
        proc = run([tool, "--save-sectors", target, "--", source], out)
        if (proc.returncode == 0) != bool(image) or os.path.exists(target) != bool(image):
            failures.append("--save-sectors %s: status %d, %r" % (source, proc.returncode,
                                                                 proc.stderr))
        elif image:
            with open(os.path.join(out, image), "rb") as f:
                f.seek(61 * 512)
                if contents(target) != f.read(1024):
                    failures.append("--save-sectors %s: not the entry's sectors 62 and 63"
                                    % source)

    # --format says what the entry ARCHIVE//ENTRY names is (and without it, the
    # entry's stream is held to the memory bound).
    for option, source, fmt, said in FORMAT_AND_ENTRY:
        proc = run([tool, "--json"] + ([option] if option else []) + ["--", source], out)
        errors = proc.stderr.decode(errors="replace")
        if fmt:
            obj = json.loads(proc.stdout or b"[]", object_pairs_hook=list)
            archive, _, name = source.partition("//")
            if proc.returncode != 0 or obj[:3] != [("source", archive), ("entry", name),
                                                   ("format", fmt)] \
                    or obj[4:] != anchors["archives/" + said]:
                failures.append("%s %s: status %d, begins %r, %r" % (option, source,
                                                                    proc.returncode, obj[:3],
                                                                    errors))
        elif proc.returncode != 1 or proc.stdout or errors.count("\n") != 1 or said not in errors:
            failures.append("%s %s: status %d, said %r, not %r" % (option, source,
                                                                  proc.returncode, errors, said))


# --format with ARCHIVE//ENTRY: the option (if any), the SOURCE, the format read
# (empty: refused) and the raw image it reads as, or the words of the error.
FORMAT_AND_ENTRY = (
    ("", "archives/dict.zip//raw.img.xz", "",
     "archives/dict.zip: raw.img.xz: raw+xz image: it needs a 96 MiB dictionary"),
    ("--format=raw+gz", "archives/gz.zip//raw.img.gz", "raw+gz", "raw.img"),
    ("--format=dump", "archives/dump.zip//record.bin", "dump", "raw.img"),
    ("--format=raw", "archives/big-split.zip//big.001", "raw", "raw.img"),
    ("--format=vhd", "archives/one.zip//raw.img", "", "archives/one.zip: raw.img: vhd image: "),
    ("--format=raw+split", "archives/big-split.zip//big.001", "",
     "raw+split image: it is named as the first part of a split raw image"),
    ("--format=dump", "archives/one.zip//raw.img", "", "a two-sector dump is exactly 1024"),
    ("--format=raw", "archives/small-split.zip//small.001", "",
     "too small to hold sector 63 (a disk image needs at least 32256 bytes, a two-sector dump "
     "exactly 1024); it is named as the first part of a split raw image"),
)


def check_view(view, out, entries, refused, failures):
    held = archives_of(entries)
    sources = list(held) + ["%s//%s" % (a, n) for a, names in held.items() for n in names]
    bad = [s for s, _ in refused]
    # In the C locale, where libarchive alone would lose every name beyond ASCII.
    for source, alive, status, said in run_views(view, out, sources + bad, failures, LC_ALL="C"):
        said = said.decode(errors="replace")
        if source.startswith("archives/names.") and "//" not in source and \
                not said.startswith("vandrelle-view: %s: shows Disketten/\u00dcberspielt.img, "
                                    % source):
            failures.append("vandrelle-view %s: printed %r" % (source, said))
        if source in bad:  # the error box waits for its OK
            if not said.startswith("vandrelle-view: %s: " % source):
                failures.append("vandrelle-view %s: printed %r, not its error" % (source, said))
            continue
        images = len(held.get(source, {}))
        want = ("vandrelle-view: %s: shows " % source) if images > 1 else ""
        line = "the first of its %d disk images" % images
        if not alive or not said.startswith(want) or (want and line not in said) or \
                (not want and said) or said.count("\n") > 1:
            failures.append("vandrelle-view %r: %s, printed %r"
                            % (source, "running" if alive else "exited %d" % status, said[:300]))


def main():
    mode, program = sys.argv[1], os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory(prefix="vandrelle-archives-") as out:
        entries, refused = make_fixtures(out)
        (check_dump if mode == "dump" else check_view)(program, out, entries, refused, failures)
    for f in failures:
        print("FAIL:", f)
    print("%s: %d images in %d archives, %d refused, %d failures"
          % (mode, len(entries), len(archives_of(entries)), len(refused), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
