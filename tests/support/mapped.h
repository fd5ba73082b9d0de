// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// The lines of /proc/self/maps that name `part` (a library, a plugin folder): what of
// it this process has loaded so far.
inline std::vector<std::string> mappedLines(std::string_view part) {
    std::vector<std::string> lines;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}
