// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Builds a sector in code: a fill byte, then these bytes at this offset.

#include "sectors/decoder.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vandrelle::test {

struct Patch {
    std::uint16_t offset;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// A little-endian word as its two bytes.
inline std::vector<std::uint8_t> word(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

class SectorBuilder {
public:
    explicit SectorBuilder(std::uint8_t fill = 0) { bytes_.fill(fill); }

    SectorBuilder& put(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes_.at(offset + i) = bytes[i];
        return *this;
    }
    SectorBuilder& text(std::size_t offset, std::string_view text) {
        return put(offset, bytesOf(text));
    }
    SectorBuilder& word(std::size_t offset, std::uint16_t value) {
        return put(offset, test::word(value));
    }
    SectorBuilder& patches(const std::vector<Patch>& list) {
        for (const auto& p : list)
            put(p.offset, p.bytes);
        return *this;
    }
    [[nodiscard]] const SectorBuffer& bytes() const { return bytes_; }
    operator const SectorBuffer&() const { return bytes_; }

private:
    SectorBuffer bytes_{};
};

// A raw disk image holding the two sectors at blocks 61 and 62 (cylinder 0,
// head 0, sectors 62 and 63), zeros elsewhere.
inline std::vector<std::uint8_t> diskImage(const SectorBuffer& s62, const SectorBuffer& s63,
                                           std::size_t size = 63 * kSectorSize) {
    std::vector<std::uint8_t> image(size, 0);
    const auto place = [&](std::size_t block, const SectorBuffer& s) {
        for (std::size_t i = 0; i < kSectorSize && block * kSectorSize + i < size; ++i)
            image[block * kSectorSize + i] = s[i];
    };
    place(61, s62);
    place(62, s63);
    return image;
}

// A two-sector dump: sector 62, then sector 63.
inline std::vector<std::uint8_t> twoSectorDump(const SectorBuffer& s62, const SectorBuffer& s63) {
    std::vector<std::uint8_t> dump(s62.begin(), s62.end());
    dump.insert(dump.end(), s63.begin(), s63.end());
    return dump;
}

} // namespace vandrelle::test
