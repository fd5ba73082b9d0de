# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""What a screen reader reads of the running window over the accessibility bus.

    screen_reader.py REPORT

REPORT is vandrelle-dump's text report of the record the window shows: its lines give
each edit box's caption and text, in the window's tab order.
"""

import subprocess
import sys
import time

import pyatspi

CAPTION_COLUMN = 16  # where vandrelle-dump's text starts
UNCAPTIONED = ["Hard Drive 1 Capacity", "Hard Drive 2 Capacity"]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def application():
    for _ in range(150):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Vandrelle":
                return app
        time.sleep(0.1)
    sys.exit("FAIL: no application called Vandrelle on the accessibility bus")


def nodes(root):
    """Every node under root, depth first in the order the toolkit gives them."""
    yield root
    for child in root:
        if child is not None:
            yield from nodes(child)


def first(root, role, name=None, tries=50):
    for _ in range(tries):
        for node in nodes(root):
            if node.getRoleName() == role and (name is None or node.name == name):
                return node
        time.sleep(0.1)
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def expected_rows(report):
    rows = []
    with open(report, encoding="utf-8") as lines:
        for line in lines.read().split("\n")[1:]:
            if line:
                rows.append((line[:CAPTION_COLUMN].rstrip(), line[CAPTION_COLUMN:]))
    return rows


def check_edit_boxes(frame, rows):
    boxes = [n for n in nodes(frame) if n.getRoleName() == "text"]
    check(len(boxes) == len(rows) == 50, f"{len(boxes)} edit boxes, {len(rows)} report lines")
    uncaptioned = iter(UNCAPTIONED)
    for box, (caption, text) in zip(boxes, rows):
        name = caption if caption else next(uncaptioned, "?")
        check(box.name == name, f"edit box {box.name!r} where {name!r} was expected")
        check(text_of(box) == text, f"{name}: reads {text_of(box)!r}, the report {text!r}")
        check(box.getState().contains(pyatspi.STATE_FOCUSABLE), f"{name}: not focusable")
        check(box.getState().contains(pyatspi.STATE_READ_ONLY), f"{name}: not read-only")
        labels = [r for r in box.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        if caption:
            check(len(labels) == 1 and labels[0].getTarget(0).name == caption,
                  f"{name}: not labelled by its caption")
        else:
            check(not labels, f"{name}: labelled, though it has no caption")


def check_menu(frame):
    options = first(frame, "menu item", "Options")
    check(options is not None, "no menu Options")
    if options is None:
        return
    items = [n.name for n in nodes(options) if n.getRoleName() in ("menu item", "separator")]
    want = ["Options", "Smooth Scrolling", "", "About...", "", "Exit"]
    check(items == want, f"the menu reads {items}")


def check_about_box(app, frame):
    # The box is modal: the call that opens it returns only once it has closed, so it is
    # made from a process of its own while this one reads the box.
    opener = subprocess.Popen([sys.executable, "-c", (
        "import pyatspi\n"
        "app = [a for a in pyatspi.Registry.getDesktop(0) if a and a.name == 'Vandrelle'][0]\n"
        "def find(n):\n"
        "    if n.getRoleName() == 'menu item' and n.name == 'About...': return n\n"
        "    for c in n:\n"
        "        if c is not None and find(c): return find(c)\n"
        "find(app).queryAction().doAction(0)\n")])
    box = first(app, "dialog", "About")
    check(box is not None, "About... opened no box called About")
    if box is not None:
        named = {(n.getRoleName(), n.name) for n in nodes(box) if n.name}
        for want in [("image", "Vandrelle icon"), ("image", "Processor chip"),
                     ("label", "Vandrelle"), ("label", "Version 2.01"),
                     ("push button", "OK"), ("push button", "Play"),
                     ("push button", "Stop")]:
            check(want in named, f"the About box has no {want[0]} {want[1]!r}")
        described = [n.name for n in nodes(box) if n.description]
        check(not described, f"described in the About box: {described}")
        ok = first(box, "push button", "OK")
        if ok is not None:
            ok.queryAction().doAction(0)
    try:
        check(opener.wait(timeout=30) == 0, "opening the About box failed")
    except subprocess.TimeoutExpired:
        opener.kill()
        failures.append("the About box did not close with OK")


def main():
    rows = expected_rows(sys.argv[1])
    app = application()
    frame = first(app, "frame", "Vandrelle")
    if frame is None:
        sys.exit("FAIL: no window called Vandrelle")
    check_edit_boxes(frame, rows)
    check_menu(frame)
    check_about_box(app, frame)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("The window and the About box read as they should.")
    return 1 if failures else 0


sys.exit(main())
