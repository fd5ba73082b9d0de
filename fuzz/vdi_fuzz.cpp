// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The VDI reader on any bytes: opened as an image, then read where the two
// hidden sectors lie and at both ends of the disk it claims to be.

#include "images/vdi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto disk = vandrelle::openVdi(
        std::make_unique<vandrelle::MemoryDisk>(std::vector<std::uint8_t>(data, data + size)),
        error);
    if (!disk) {
        if (error.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    std::array<std::uint8_t, 512> sector{};
    const std::uint64_t end = disk->size() >= sector.size() ? disk->size() - sector.size() : 0;
    for (const std::uint64_t offset : {std::uint64_t{31232}, std::uint64_t{31744}, std::uint64_t{0},
                                       end, std::uint64_t{31232 - 100}}) {
        error.clear();
        if (disk->readAt(offset, sector, error) == vandrelle::ReadStatus::Error && error.empty())
            __builtin_trap();
    }
    return 0;
}
