// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The descriptors this process holds open: what each is open on, and how, as
// /proc/self/fd and /proc/self/fdinfo tell them.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vandrelle::test {

struct OpenDescriptor {
    std::string target; // the file, as /proc/self/fd links to it
    int flags = -1;     // the open flags: O_RDONLY, O_RDWR, ...
};

inline std::vector<OpenDescriptor> openDescriptors() {
    std::vector<OpenDescriptor> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
        if (ec)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        int flags = -1;
        for (std::string key; info >> key;) {
            if (key == "flags:") {
                info >> std::oct >> flags;
                break;
            }
        }
        found.push_back({target.string(), flags});
    }
    return found;
}

// Those open on files under `root`.
inline std::vector<OpenDescriptor> openDescriptorsUnder(const std::filesystem::path& root) {
    std::vector<OpenDescriptor> under;
    for (OpenDescriptor& d : openDescriptors()) {
        if (d.target.starts_with(root.string() + "/"))
            under.push_back(std::move(d));
    }
    return under;
}

} // namespace vandrelle::test
