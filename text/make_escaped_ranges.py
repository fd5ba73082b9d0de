#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes escapedranges.h: the code points text for a terminal shows as escapes,
those of the general categories Cc (the C0 and C1 controls), Cf (format
characters such as U+202E RIGHT-TO-LEFT OVERRIDE or U+200B ZERO WIDTH SPACE), Zl
and Zp (U+2028, U+2029), as ranges in order. They come from the Unicode
Character Database as Debian's package unicode-data installs it.

    python3 make_escaped_ranges.py [OUTPUT [DERIVED_GENERAL_CATEGORY]]
"""

import re
import sys

CATEGORIES = ("Cc", "Cf", "Zl", "Zp")
DATA = "/usr/share/unicode/extracted/DerivedGeneralCategory.txt"


def read_ranges(path):
    """The ranges of CATEGORIES in the file, with the Unicode version it is of."""
    version = None
    ranges = []
    with open(path, encoding="utf-8") as data:
        for line in data:
            if version is None:
                found = re.match(r"# DerivedGeneralCategory-(\d+\.\d+\.\d+)\.txt", line)
                if found:
                    version = found.group(1)
            fields = line.split("#", 1)[0].split(";")
            if len(fields) != 2 or fields[1].strip() not in CATEGORIES:
                continue
            first, _, last = fields[0].strip().partition("..")
            ranges.append((int(first, 16), int(last or first, 16), fields[1].strip()))
    if version is None:
        raise SystemExit(f"{path}: no Unicode version in its first lines")
    return version, merged(sorted(ranges))


def merged(ranges):
    """Neighbouring ranges as one, with the categories they hold."""
    out = []
    for first, last, category in ranges:
        if out and out[-1][1] + 1 == first:
            kinds = out[-1][2] if category in out[-1][2] else out[-1][2] + [category]
            out[-1] = (out[-1][0], last, kinds)
        else:
            out.append((first, last, [category]))
    return out


def header(version, ranges):
    cells = [f"{{0x{first:04X}, 0x{last:04X}}}," for first, last, _ in ranges]
    width = max(len(cell) for cell in cells)
    rows = "\n".join(f"    {cell.ljust(width)} // {', '.join(kinds)}"
                      for cell, (_, _, kinds) in zip(cells, ranges))
    return f"""// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Made by make_escaped_ranges.py from the Unicode Character Database {version}
// (DerivedGeneralCategory.txt); run it again rather than edit this file.

#pragma once

#include <array>

namespace vandrelle {{

struct CodePointRange {{
    char32_t first;
    char32_t last;
}};

inline constexpr const char* kEscapedRangesUnicodeVersion = "{version}";

// The code points of the general categories {", ".join(CATEGORIES)}, in order.
inline constexpr std::array<CodePointRange, {len(ranges)}> kEscapedRanges{{{{
{rows}
}}}};

}} // namespace vandrelle
"""


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "escapedranges.h"
    data = sys.argv[2] if len(sys.argv) > 2 else DATA
    version, ranges = read_ranges(data)
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write(header(version, ranges))
    print(f"{output}: {len(ranges)} ranges of Unicode {version}")


if __name__ == "__main__":
    main()
