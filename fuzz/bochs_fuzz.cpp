// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Bochs reader on any bytes: opened as an undoable redolog over the flat
// base its name gives (disk.img), and as a sparse image over the sparse
// parent its name gives (disk0), then read where the two hidden sectors lie,
// across a sector's end, and at both ends of the disk it claims to be.

#include "support.h"

#include "images/bochs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The folder the inputs lie in, with the files their names lead to.
int folder() {
    static const int fd = [] {
        std::vector<std::uint8_t> base(64 * 1024, 0);
        for (std::size_t i = 31232; i < 32256; ++i)
            base[i] = static_cast<std::uint8_t>(i * 7);
        vandrelle::fuzz::writeFile(vandrelle::fuzz::scratchFile("disk.img"), base);
        // A sparse image of 64 pages of 1 KiB, the record's page written.
        std::vector<std::uint8_t> sparse(1024 + 1024, 0xFF);
        std::fill(sparse.begin(), sparse.begin() + 256, std::uint8_t{0});
        put32(sparse, 0, 0x02468ACE);
        put32(sparse, 4, 2);
        put32(sparse, 8, 1024);
        put32(sparse, 12, 64);
        put32(sparse, 16, 64 * 1024);
        put32(sparse, 256 + 4 * 30, 0);
        std::fill(sparse.begin() + 1024, sparse.end(), std::uint8_t{0x5A});
        vandrelle::fuzz::writeFile(vandrelle::fuzz::scratchFile("disk0"), sparse);
        return ::open(vandrelle::fuzz::scratchFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const char* name : {"disk.img.redolog", "disk1"}) {
        vandrelle::images::Lineage lineage(folder());
        std::string error;
        const auto disk = vandrelle::images::openBochsImage(
            std::make_unique<vandrelle::MemoryDisk>(std::vector<std::uint8_t>(data, data + size)),
            name, lineage, error);
        if (!disk) {
            if (error.empty())
                __builtin_trap(); // a refusal always says why
            continue;
        }
        std::array<std::uint8_t, 1024> sectors{};
        const std::uint64_t end =
            disk->size() >= sectors.size() ? disk->size() - sectors.size() : 0;
        for (const std::uint64_t offset :
             {std::uint64_t{31232}, std::uint64_t{0}, end, std::uint64_t{31232 - 100}}) {
            error.clear();
            if (disk->readAt(offset, sectors, error) == vandrelle::ReadStatus::Error &&
                error.empty())
                __builtin_trap();
        }
    }
    return 0;
}
