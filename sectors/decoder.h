// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The two hidden-sector decoders: pure functions from the 512 bytes of a
// sector to display texts. Every byte pattern decodes; nothing fails.

#include "fields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vandrelle {

using SectorBuffer = std::array<std::uint8_t, kSectorSize>;
using SectorView = std::span<const std::uint8_t, kSectorSize>;

// Sector 62: sets the 33 display texts it owns and leaves the others alone.
void decodeFirstSector(SectorView sector, DisplayTexts& texts);
// Sector 63: sets the other 17.
void decodeSecondSector(SectorView sector, DisplayTexts& texts);
// Both, into a fresh set of fifty texts.
[[nodiscard]] DisplayTexts decodeRecord(SectorView sector62, SectorView sector63);

// The two number-to-text routines both sectors share.
[[nodiscard]] std::string decimalText(std::int32_t value);
[[nodiscard]] std::string hexText(std::int32_t value, int minDigits);

// Capacity of a drive record as the window shows it: exact 64-bit arithmetic,
// two decimals, at least four characters, then " MB" or " GB".
[[nodiscard]] std::string capacityText(std::int32_t cylinders, std::uint8_t heads,
                                       std::uint8_t sectorsPerTrack);

// Where a field's text comes from, for reports that show the evidence.
// Fixed texts (LHDType, LZip2) come from no byte and give nullopt.
struct SourceBytes {
    std::uint8_t sector; // 62 or 63
    std::uint16_t offset;
    std::uint16_t width;
};
[[nodiscard]] constexpr std::optional<SourceBytes> sourceBytes(Field field) {
    const FieldRow& r = fieldRow(field);
    if (r.kind == Kind::FixedText)
        return std::nullopt;
    return SourceBytes{r.sector, r.offset, r.width};
}

} // namespace vandrelle
