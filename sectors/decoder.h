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

inline constexpr std::size_t kSectorSize = 512;
inline constexpr std::uint8_t kFirstHiddenSector = 62;
inline constexpr std::uint8_t kSecondHiddenSector = 63;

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

// Where a field's text comes from, for reports that show the evidence.
// Fixed texts (LHDType, LZip2) come from no byte and give nullopt.
struct SourceBytes {
    std::uint8_t sector; // 62 or 63
    std::uint16_t offset;
    std::uint16_t width;
};
[[nodiscard]] std::optional<SourceBytes> sourceBytes(Field field);

} // namespace vandrelle
