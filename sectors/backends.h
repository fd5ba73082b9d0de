// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The disks that carry out BIOS read requests on Linux: a linear disk (a block
// device, a raw image, or a container format's reader) addressed by CHS, a
// two-sector dump, and the stand-ins for a drive that cannot be read at all.

#include "disk.h"
#include "sequence.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vandrelle {

// The BIOS geometry a linear disk is addressed with. Cylinder 0, head 0 does
// not depend on it: sector S lies at block S - 1.
struct DiskGeometry {
    std::uint32_t heads = 255;
    std::uint32_t sectorsPerTrack = 63;
};

struct ChsAddress {
    std::uint16_t cylinder;
    std::uint8_t head;
    std::uint8_t sector; // from 1
};

// CL carries the sector in bits 0..5 and cylinder bits 8..9 in bits 6..7.
[[nodiscard]] constexpr ChsAddress chsOf(const BiosReadRequest& r) {
    return {static_cast<std::uint16_t>(r.ch | ((r.cl & 0xC0) << 2)), r.dh,
            static_cast<std::uint8_t>(r.cl & 0x3F)};
}

// Sector 62 or 63 of cylinder 0, head 0: where the record is kept.
[[nodiscard]] constexpr bool isHiddenSector(ChsAddress a) {
    return a.cylinder == 0 && a.head == 0 &&
           (a.sector == kFirstHiddenSector || a.sector == kSecondHiddenSector);
}

// ((C x heads + H) x sectors-per-track + S - 1) x 512. S must be 1 or more.
[[nodiscard]] constexpr std::uint64_t chsToByteOffset(ChsAddress a, DiskGeometry g) {
    return ((std::uint64_t{a.cylinder} * g.heads + a.head) * g.sectorsPerTrack + a.sector - 1) *
           kSectorSize;
}

inline constexpr std::size_t kDumpSize = 2 * kSectorSize;
inline constexpr std::uint64_t kMinimumImageSize = std::uint64_t{kSecondHiddenSector} * kSectorSize;

// A whole disk: a block device, a raw image or a container's reader. A
// container's read errors are said with its format's name before them.
class RawDiskBackend final : public DiskBackend {
public:
    RawDiskBackend(std::unique_ptr<LinearDisk> disk, std::string path, DiskGeometry geometry = {},
                   Format format = Format::Raw);
    [[nodiscard]] bool read(const BiosReadRequest& request,
                            std::span<std::uint8_t, kSectorSize> out) override;

private:
    std::unique_ptr<LinearDisk> disk_;
    DiskGeometry geometry_;
};

// A 1,024-byte file: sector 62, then sector 63. It holds no other sector.
class TwoSectorDumpBackend final : public DiskBackend {
public:
    TwoSectorDumpBackend(std::unique_ptr<LinearDisk> file, std::string path);
    [[nodiscard]] bool read(const BiosReadRequest& request,
                            std::span<std::uint8_t, kSectorSize> out) override;

private:
    std::unique_ptr<LinearDisk> file_;
};

// A drive that cannot be read: every read fails with the same reason (no
// disk at all, or the open was refused). `path` may be empty.
class UnreadableDiskBackend final : public DiskBackend {
public:
    UnreadableDiskBackend(std::string path, std::string reason);
    [[nodiscard]] bool read(const BiosReadRequest& request,
                            std::span<std::uint8_t, kSectorSize> out) override;
};

// Drive 80h when the machine has no hard disk that could stand for it.
[[nodiscard]] std::unique_ptr<DiskBackend> noDisk();

// Opens a block device or a raw image file once, for CHS reads.
[[nodiscard]] std::unique_ptr<DiskBackend> openRawDisk(const std::string& path);

} // namespace vandrelle
