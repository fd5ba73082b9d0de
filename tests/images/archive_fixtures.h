// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The archives make_archives.py makes at test time, for the suites that read
// them in-process: VANDRELLE_PYTHON, VANDRELLE_MAKE_ARCHIVES and
// VANDRELLE_RECORD come from the build.

#include "tests/sectors/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vandrelle::test {

// A line of the archives' manifest.
struct ArchiveRow {
    std::string kind;   // "entry" or "refused"
    std::string source; // under the folder
    std::string name;   // an entry's name, its JSON quotes taken off
    bool plain = false; // `name` holds no JSON escape (no controls): it is the name itself
    std::string format; // an entry's format
    std::string image;  // the raw image an entry decodes as
};

// Makes the archives in `dir` and returns the manifest's rows; none when the
// maker failed (the caller's assertion on them says so).
inline std::vector<ArchiveRow> makeArchives(const TempDir& dir) {
    const std::string command = std::string(VANDRELLE_PYTHON) + " " + VANDRELLE_MAKE_ARCHIVES +
                                " " + dir.path().string() + " " + VANDRELLE_RECORD;
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<ArchiveRow> rows;
    std::ifstream manifest(dir.file("archives/manifest.txt"));
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        ArchiveRow row;
        std::getline(fields, row.kind, '\t');
        std::getline(fields, row.source, '\t');
        std::getline(fields, row.name, '\t');
        std::getline(fields, row.format, '\t');
        std::getline(fields, row.image);
        row.plain = row.name.find('\\') == std::string::npos;
        if (row.name.size() >= 2)
            row.name = row.name.substr(1, row.name.size() - 2);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace vandrelle::test
