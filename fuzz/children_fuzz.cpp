// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The readers of differencing images on any bytes: opened as a VHD in a
// folder that holds a parent VHD it may name (parent.vhd), and as a VDI in
// one that holds a parent VDI it may record the UUID of (parent.vdi); then
// read where the two hidden sectors lie, across a sector's end, and at both
// ends of the disk it claims to be.

#include "support.h"

#include "images/parent.h"
#include "images/readers.h"
#include "images/vdiparent.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int bytes, bool big) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(big ? bytes - 1 - i : i)] =
            static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::size_t kDisk = 64 * 1024;

// A fixed VHD of 64 KiB of identifier 11h x 16, and a fixed VDI of creation
// UUID 22h x 16, each with bytes of its own where the record lies.
int folder() {
    static const int fd = [] {
        std::vector<std::uint8_t> vhd(kDisk + 512, 0);
        for (std::size_t i = 31232; i < 32256; ++i)
            vhd[i] = static_cast<std::uint8_t>(i * 7);
        std::vector<std::uint8_t> footer(512, 0);
        std::copy_n("conectix", 8, footer.begin());
        put(footer, 8, 2, 4, true);
        put(footer, 12, 0x00010000, 4, true);
        put(footer, 16, ~std::uint64_t{0}, 8, true);
        put(footer, 40, kDisk, 8, true);
        put(footer, 48, kDisk, 8, true);
        put(footer, 60, 2, 4, true);
        std::fill_n(footer.begin() + 68, 16, std::uint8_t{0x11});
        std::uint32_t sum = 0;
        for (const std::uint8_t b : footer)
            sum += b;
        put(footer, 64, ~sum, 4, true);
        std::copy(footer.begin(), footer.end(), vhd.begin() + kDisk);
        vandrelle::fuzz::writeFile(vandrelle::fuzz::scratchFile("parent.vhd"), vhd);

        std::vector<std::uint8_t> vdi(0x400 + kDisk, 0);
        put(vdi, 0x40, 0xBEDA107F, 4, false);
        put(vdi, 0x44, 0x00010001, 4, false);
        put(vdi, 0x48, 0x190, 4, false);
        put(vdi, 0x4C, 2, 4, false);
        put(vdi, 0x154, 0x200, 4, false);
        put(vdi, 0x158, 0x400, 4, false);
        put(vdi, 0x170, kDisk, 8, false);
        put(vdi, 0x178, kDisk, 4, false);
        put(vdi, 0x180, 1, 4, false);
        put(vdi, 0x184, 1, 4, false);
        std::fill_n(vdi.begin() + 0x188, 16, std::uint8_t{0x22});
        for (std::size_t i = 31232; i < 32256; ++i)
            vdi[0x400 + i] = static_cast<std::uint8_t>(i * 5);
        vandrelle::fuzz::writeFile(vandrelle::fuzz::scratchFile("parent.vdi"), vdi);
        return ::open(vandrelle::fuzz::scratchFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }();
    return fd;
}

void readAround(vandrelle::LinearDisk& disk) {
    std::array<std::uint8_t, 1024> sectors{};
    const std::uint64_t end = disk.size() >= sectors.size() ? disk.size() - sectors.size() : 0;
    for (const std::uint64_t offset :
         {std::uint64_t{31232}, std::uint64_t{0}, end, std::uint64_t{31232 - 100}}) {
        std::string error;
        if (disk.readAt(offset, sectors, error) == vandrelle::ReadStatus::Error && error.empty())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandrelle;
    const std::vector<std::uint8_t> bytes(data, data + size);
    {
        const std::string path = fuzz::scratchFile("child");
        fuzz::writeFile(path, bytes);
        images::Lineage lineage(folder());
        std::string error;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!lineage.guard().enter(fd.get(), error))
            std::abort();
        const auto disk =
            images::openVhdImage(Format::Vhd, std::move(fd), size, "child", lineage, error);
        if (disk)
            readAround(*disk);
        else if (error.empty())
            __builtin_trap(); // a refusal always says why
    }
    images::Lineage lineage(folder());
    std::string error;
    const auto disk =
        images::openVdiImage(std::make_unique<MemoryDisk>(bytes), "child.vdi", lineage, error);
    if (disk)
        readAround(*disk);
    else if (error.empty())
        __builtin_trap();
    return 0;
}
