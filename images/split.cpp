// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Raw images in parts, as split(1), dc3dd and the forensic tools write them:
// the SOURCE is the first part, and the others are found beside it by name.

#include "beside.h"
#include "readers.h"

#include "sectors/backends.h"
#include "sectors/splitparts.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vandrelle::images {

// Only the disk's first 63 sectors are ever read, so they are read here, once:
// the parts they lie in are opened one after the other, each closed before the
// next, and a set of thousands of small parts needs one descriptor at a time.
// The parts after sector 63 are not looked for.
std::unique_ptr<LinearDisk> openSplit(Format, ContainerFile& source, std::string& error) {
    std::vector<std::uint8_t> start(kMinimumImageSize);
    std::size_t filled = 0;
    const auto take = [&](int fd, std::uint64_t size, std::string& why) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, start.size() - filled));
        if (!readSucceeded(readFully(fd, 0, std::span(start).subspan(filled, n), why),
                           "it shrank while it was read", why))
            return false;
        filled += n;
        return true;
    };
    std::string why;
    auto part = partNameOf(std::filesystem::path(source.path).filename().string());
    if (!part || !take(source.fd.get(), source.size, why)) {
        error = part ? "its first part: " + why : "its name is not that of a first part";
        return nullptr;
    }
    while (filled < start.size()) {
        const std::vector<PartName> names = nextPartNames(*part);
        if (names.empty()) {
            error = "no part can follow '" + part->name() +
                    "', and the parts up to it end at byte " + std::to_string(filled) +
                    ", before sector 63";
            return nullptr;
        }
        const auto next = std::ranges::find_if(
            names, [&](const PartName& n) { return presentBeside(source.folder.get(), n.name()); });
        if (next == names.end()) {
            error = "its part '" + names.front().name() + "' is missing: the parts before it " +
                    "end at byte " + std::to_string(filled) +
                    ", before sector 63 (which ends at byte " + std::to_string(start.size()) + ")";
            return nullptr;
        }
        BesideFile file;
        if (!openBeside(source.folder.get(), next->name(), file, why) ||
            !take(file.fd.get(), file.size, why)) {
            error = "its part '" + next->name() + "': " + why;
            return nullptr;
        }
        part = *next;
    }
    return std::make_unique<MemoryDisk>(std::move(start));
}

} // namespace vandrelle::images
