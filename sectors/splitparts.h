// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The names of a raw image split into parts, as split(1), dc3dd and the
// forensic tools write them: disk.001, disk.002, ... (or from disk.000),
// disk.img.aa, disk.img.ab, ..., and split's own xaa, xab, ... or x00, x01, ...
// What a file holds is told from its content alone; only its name says
// whether other parts lie beside it, and which.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelle {

// A file name as a part of a split image: a suffix of two or more digits or
// lowercase letters, after a character that is neither ("disk.001",
// "disk_aa") or after split's own prefix "x" alone ("xaa", "x00").
struct PartName {
    std::string stem;   // "disk.img.", "x"
    std::string suffix; // "001", "aa"

    [[nodiscard]] std::string name() const { return stem + suffix; }
    friend bool operator==(const PartName&, const PartName&) = default;
};

[[nodiscard]] std::optional<PartName> partNameOf(std::string_view fileName);

// Whether a set starts at this suffix: all 'a', all '0', or '0's then a '1'.
[[nodiscard]] bool startsASet(const PartName& part);

// The names the next part may have, in the order to try them: the next suffix
// of the same width, then the wider one GNU split moves to before its
// suffixes run out (x89, then x9000; xyz, then xzaaa). Empty after the last.
[[nodiscard]] std::vector<PartName> nextPartNames(const PartName& part);

// The name of the part before, of the same width; none before a set's start.
[[nodiscard]] std::optional<PartName> previousPartName(const PartName& part);

// What the files beside a raw image say about it.
struct SplitCheck {
    enum class Kind {
        Alone,        // the file is the whole image; `text`, if any, says why it is
                      // not read as a first part: its second is not beside it
        FirstPart,    // `text` names the second part
        NotFirstPart, // `text` says why it cannot be read alone
    };
    Kind kind = Kind::Alone;
    std::string text;
};

// Looks for the parts of a set beside the file at `path`, in the folder it is
// named in. Only regular files count; nothing is opened. A name of three or
// more letters that do not start a set (disk.img) is taken for the file's own
// extension, and nothing is looked for beside it.
[[nodiscard]] SplitCheck checkSplit(std::string_view path);

} // namespace vandrelle
