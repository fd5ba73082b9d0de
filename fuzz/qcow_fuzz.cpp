// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The qcow and qcow2 reader on any bytes: opened as an image in a folder that
// holds a backing file and a data file it may name (base.raw, data.raw), then
// read where the two hidden sectors lie, across a cluster's end, and at both
// ends of the disk it claims to be.

#include "support.h"

#include "images/qcow.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The folder the inputs lie in, with the files they may name.
int folder() {
    static const int fd = [] {
        std::vector<std::uint8_t> base(64 * 1024, 0);
        for (std::size_t i = 31232; i < 32256; ++i)
            base[i] = static_cast<std::uint8_t>(i * 7);
        vandrelle::fuzz::writeFile(vandrelle::fuzz::scratchFile("base.raw"), base);
        vandrelle::fuzz::writeFile(vandrelle::fuzz::scratchFile("data.raw"),
                                   std::vector<std::uint8_t>(70000, 0xA5));
        return ::open(vandrelle::fuzz::scratchFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vandrelle::images::Lineage lineage(folder());
    std::string error;
    const auto disk = vandrelle::images::openQcowImage(
        std::make_unique<vandrelle::MemoryDisk>(std::vector<std::uint8_t>(data, data + size)), "",
        lineage, error);
    if (!disk) {
        if (error.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    std::array<std::uint8_t, 1024> sectors{};
    const std::uint64_t end = disk->size() >= sectors.size() ? disk->size() - sectors.size() : 0;
    for (const std::uint64_t offset : {std::uint64_t{31232}, std::uint64_t{0}, end,
                                       std::uint64_t{65536 - 512}, std::uint64_t{31232 - 100}}) {
        error.clear();
        if (disk->readAt(offset, sectors, error) == vandrelle::ReadStatus::Error && error.empty())
            __builtin_trap();
    }
    return 0;
}
