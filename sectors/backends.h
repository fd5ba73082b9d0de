#pragma once

// The disks that carry out BIOS read requests on Linux: a block device or a
// raw image file, a two-sector dump, and the stand-in for a machine without a
// first hard disk. Every backend opens read-only, one open per request.

#include "reader.h"

#include <cstdint>
#include <memory>
#include <optional>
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

// ((C x heads + H) x sectors-per-track + S - 1) x 512. S must be 1 or more.
[[nodiscard]] constexpr std::uint64_t chsToByteOffset(ChsAddress a, DiskGeometry g) {
    return ((std::uint64_t{a.cylinder} * g.heads + a.head) * g.sectorsPerTrack + a.sector - 1) *
           kSectorSize;
}

// A block device or a raw disk image file.
class RawDiskBackend final : public DiskBackend {
public:
    explicit RawDiskBackend(std::string path, DiskGeometry geometry = {});
    [[nodiscard]] bool read(const BiosReadRequest& request,
                            std::span<std::uint8_t, kSectorSize> out) override;

private:
    DiskGeometry geometry_;
};

// A 1,024-byte file: sector 62, then sector 63. It holds no other sector.
class TwoSectorDumpBackend final : public DiskBackend {
public:
    explicit TwoSectorDumpBackend(std::string path);
    [[nodiscard]] bool read(const BiosReadRequest& request,
                            std::span<std::uint8_t, kSectorSize> out) override;
};

// Drive 80h when the machine has no hard disk that could stand for it.
class NoDiskBackend final : public DiskBackend {
public:
    NoDiskBackend();
    [[nodiscard]] bool read(const BiosReadRequest& request,
                            std::span<std::uint8_t, kSectorSize> out) override;
};

inline constexpr std::size_t kDumpSize = 2 * kSectorSize;
inline constexpr std::uint64_t kMinimumImageSize = std::uint64_t{kSecondHiddenSector} * kSectorSize;

// The device standing for BIOS drive 80h, looked up under the given sysfs and
// /dev roots: the disk the firmware's EDD data names, else the first whole
// disk in the kernel's order. Nothing when there is none.
[[nodiscard]] std::optional<std::string> findBiosDrive80(const std::string& sysRoot,
                                                         const std::string& devRoot);

// As biosDrive80(), under other roots. Never null: with no disk found every
// read fails and error() says so.
[[nodiscard]] std::unique_ptr<DiskBackend> biosDrive80(const std::string& sysRoot,
                                                       const std::string& devRoot);

} // namespace vandrelle
