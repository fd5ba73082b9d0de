// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The reading sequence: one BIOS read request per hidden sector, carried out by
// a disk backend, each sector decoded before the next read refills the buffer.

#include "decoder.h"
#include "format.h"

#include <cstdint>
#include <span>
#include <string>

namespace vandrelle {

// INT 13h function 02h, as the record's reader issues it.
struct BiosReadRequest {
    std::uint8_t ah = 0x02; // read sectors
    std::uint8_t al = 0x01; // one sector
    std::uint8_t ch = 0x00; // cylinder bits 0..7
    std::uint8_t cl = 0x00; // sector in bits 0..5, cylinder bits 8..9 in bits 6..7
    std::uint8_t dh = 0x00; // head
    std::uint8_t dl = 0x80; // first hard disk

    friend constexpr bool operator==(const BiosReadRequest&, const BiosReadRequest&) = default;
};

[[nodiscard]] constexpr BiosReadRequest hiddenSectorRequest(std::uint8_t sector) {
    BiosReadRequest r;
    r.cl = sector;
    return r;
}

// A disk that carries out BIOS read requests. read() fills `out` with the 512
// bytes of the addressed sector and returns true, or returns false and leaves
// `out` as it was; error() then says why, in words for people.
class DiskBackend {
public:
    virtual ~DiskBackend() = default;
    [[nodiscard]] virtual bool read(const BiosReadRequest& request,
                                    std::span<std::uint8_t, kSectorSize> out) = 0;
    [[nodiscard]] const std::string& error() const { return error_; }
    // The path read from (the device standing for drive 80h, or the file).
    [[nodiscard]] const std::string& path() const { return path_; }
    // What the path holds: a raw disk, a dump, or the container it was read through.
    [[nodiscard]] Format format() const { return format_; }

protected:
    std::string error_;
    std::string path_;
    Format format_ = Format::Raw;
};

// Reads one hidden sector (cylinder 0, head 0) into the sector buffer.
// On false the buffer keeps what it held.
[[nodiscard]] bool ReadSector(DiskBackend& disk, std::uint8_t sector, SectorBuffer& buffer);

// The reading sequence: read 62, decode, read 63, decode. Failed reads stop
// nothing; the buffer is decoded with whatever it holds.
[[nodiscard]] DisplayTexts ReadHiddensector(DiskBackend& disk, SectorBuffer& buffer);

} // namespace vandrelle
