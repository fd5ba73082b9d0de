#pragma once

// The two hidden sectors as data: one row per field, in offset order, reading
// like the sectors' layout tables. The decoder walks these rows; nothing else
// knows where a field lies.

#include "decoder.h"
#include "fields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vandrelle {

// The decoding rules. Each is written once and serves both sectors.
enum class Kind : std::uint8_t {
    Text,         // non-zero bytes in order; empty gives the blank text
    DeviceText,   // as Text, but empty gives "Not Installed"
    FloppyText,   // as DeviceText, first AB becomes BD, "NONE" gives "Not Installed"
    SectorWord,   // signed little-endian word as decimal text
    ByteNumber,   // unsigned byte as decimal text, always shown
    GatedNumber,  // byte or word; shown (with suffix) only when its low byte is non-zero
    PortField,    // word as hex text with suffix; low byte 0 gives the blank text
    SizeField,    // number (optionally bits 4..9, plus a constant) with a unit
    Capacity,     // the 8-byte drive record's size in MB or GB
    FlagBit,      // one bit of a byte chooses between two texts
    BiosTypeCode, // the BIOS maker's code
    FixedText,    // the same text whatever the sector holds
};

inline constexpr std::string_view kBlankText = " ";
inline constexpr std::string_view kNotInstalled = "Not Installed";

// What a row needs beyond its kind. Only the members a kind uses are set.
struct Rule {
    std::string_view suffix{};    // appended to a number
    std::string_view emptyText{}; // a size field's finished text that means "nothing"
    std::string_view setText{};   // flag bit set; the fixed text
    std::string_view clearText{}; // flag bit clear
    std::uint8_t mask = 0;        // the flag bit
    bool bitField = false;        // size field: take bits 4..9 of the value
    std::int8_t plus = 0;         // size field: added after taking the bits
};

struct LayoutRow {
    std::uint16_t offset;
    std::uint16_t width;
    Kind kind;
    Field field;
    Rule rule{};
};

// Sector 62: 33 display texts. The capacity rows span the whole 8-byte drive
// record; drive 1's geometry rows lie inside their record.
inline constexpr std::array<LayoutRow, 33> kFirstSectorLayout{{
    {0x000, 25, Kind::Text, Field::LModel},
    {0x019, 14, Kind::Text, Field::LMfgNumber},
    {0x034, 15, Kind::Text, Field::LHardDrive},
    {0x043, 13, Kind::Text, Field::LDOSVer},
    {0x050, 8, Kind::Capacity, Field::LHD1},
    {0x050, 2, Kind::SectorWord, Field::LCyl},
    {0x052, 1, Kind::ByteNumber, Field::LHD},
    {0x053, 1, Kind::ByteNumber, Field::LSec},
    {0x054, 2, Kind::SectorWord, Field::LLZ},
    {0x056, 2, Kind::SectorWord, Field::LPre},
    {0x058, 8, Kind::Capacity, Field::LHD2},
    {0x062, 13, Kind::Text, Field::LCPU},
    {0x06F, 2, Kind::GatedNumber, Field::LSpeed, {.suffix = " MHz"}},
    {0x07F,
     2,
     Kind::SizeField,
     Field::LRAM,
     {.suffix = " MB", .emptyText = "1 MB", .bitField = true, .plus = 1}},
    {0x081, 15, Kind::FloppyText, Field::LFloppy1},
    {0x090, 15, Kind::FloppyText, Field::LFloppy2},
    {0x0B8, 25, Kind::Text, Field::LVideoCard},
    {0x0D1,
     1,
     Kind::SizeField,
     Field::LVideoMemory,
     {.suffix = " MB", .emptyText = "0 MB", .bitField = true}},
    {0x104, 2, Kind::PortField, Field::LSerialPort1, {.suffix = " (COM1)"}},
    {0x106, 2, Kind::PortField, Field::LSerialPort2, {.suffix = " (COM2)"}},
    {0x108, 2, Kind::PortField, Field::LSerialPort3, {.suffix = " (COM3)"}},
    {0x10A, 2, Kind::PortField, Field::LSerialPort4, {.suffix = " (COM4)"}},
    {0x10C, 2, Kind::PortField, Field::LParPort1, {.suffix = " (LPT1)"}},
    {0x10E, 2, Kind::PortField, Field::LParPort2, {.suffix = " (LPT2)"}},
    {0x110, 2, Kind::PortField, Field::LParPort3, {.suffix = " (LPT3)"}},
    {0x112, 25, Kind::DeviceText, Field::LCDRom1},
    {0x12B, 13, Kind::Text, Field::LFormat},
    {0x14C, 24, Kind::DeviceText, Field::LTVCard},
    {0x165, 25, Kind::DeviceText, Field::LSoundCard},
    {0x187, 25, Kind::Text, Field::LSerNumber},
    {0x1A0, 2, Kind::SizeField, Field::LCacheMemory, {.suffix = " KB", .emptyText = "0 KB"}},
    {0x1EF, 16, Kind::DeviceText, Field::LScanner},
    {0x000, 0, Kind::FixedText, Field::LHDType, {.setText = "AUTO-CONFIGURE"}},
}};

// Sector 63: the other 17.
inline constexpr std::array<LayoutRow, 17> kSecondSectorLayout{{
    {0x003, 25, Kind::Text, Field::LModem},
    {0x044, 1, Kind::GatedNumber, Field::LModemPort},
    {0x045, 2, Kind::PortField, Field::LModemAddr},
    {0x048, 1, Kind::GatedNumber, Field::LModemInt},
    {0x0AB, 1, Kind::GatedNumber, Field::LSoundInt},
    {0x0EE, 1, Kind::BiosTypeCode, Field::LBIOSType},
    {0x0EF, 24, Kind::Text, Field::LMfgTime},
    {0x10B, 25, Kind::DeviceText, Field::LCDRom2},
    {0x126, 15, Kind::DeviceText, Field::LMediaSelect},
    {0x140, 15, Kind::DeviceText, Field::LRadioCard},
    {0x160, 15, Kind::Text, Field::LKeyboard},
    {0x16F, 35, Kind::DeviceText, Field::LRemote},
    {0x192, 35, Kind::Text, Field::LCaseType},
    {0x1B5, 15, Kind::Text, Field::LSystem},
    {0x1D5, 10, Kind::DeviceText, Field::LNetworkCard},
    {0x1DF,
     1,
     Kind::FlagBit,
     Field::LZip1,
     {.setText = "IOMega ZIP 100", .clearText = kNotInstalled, .mask = 0x04}},
    {0x000, 0, Kind::FixedText, Field::LZip2, {.setText = kNotInstalled}},
}};

// The BIOS makers by code; any other code is shown as its number.
struct BiosMaker {
    std::uint8_t code;
    std::string_view text;
};
inline constexpr std::array<BiosMaker, 3> kBiosMakers{{
    {0, "Phoenix"},
    {1, "AMI"},
    {2, "Award"},
}};

namespace layout_check {

constexpr bool widthFits(const LayoutRow& r) {
    switch (r.kind) {
    case Kind::Text:
    case Kind::DeviceText:
    case Kind::FloppyText:
        return r.width >= 1 && r.width <= 255;
    case Kind::SectorWord:
    case Kind::PortField:
        return r.width == 2;
    case Kind::ByteNumber:
    case Kind::BiosTypeCode:
        return r.width == 1;
    case Kind::FlagBit:
        return r.width == 1 && r.rule.mask != 0 && (r.rule.mask & (r.rule.mask - 1)) == 0;
    case Kind::GatedNumber:
    case Kind::SizeField:
        return r.width == 1 || r.width == 2;
    case Kind::Capacity:
        return r.width == 8;
    case Kind::FixedText:
        return r.width == 0;
    }
    return false;
}

template <std::size_t N> constexpr bool rowsFit(const std::array<LayoutRow, N>& rows) {
    for (const auto& r : rows) {
        if (r.offset + r.width > kSectorSize || !widthFits(r))
            return false;
    }
    return true;
}

// No byte feeds two fields, except that a capacity row spans its drive record.
template <std::size_t N> constexpr bool rowsDisjoint(const std::array<LayoutRow, N>& rows) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            const auto& a = rows[i];
            const auto& b = rows[j];
            if (a.kind == Kind::Capacity || b.kind == Kind::Capacity)
                continue;
            if (a.offset < b.offset + b.width && b.offset < a.offset + a.width)
                return false;
        }
    }
    return true;
}

template <std::size_t N> constexpr bool rowsInOrder(const std::array<LayoutRow, N>& rows) {
    for (std::size_t i = 1; i < N; ++i) {
        if (rows[i].kind != Kind::FixedText && rows[i].offset < rows[i - 1].offset)
            return false;
    }
    return true;
}

// Every one of the fifty fields is decoded by exactly one row of one sector.
constexpr bool everyFieldOnce() {
    std::array<int, kFieldCount> seen{};
    for (const auto& r : kFirstSectorLayout)
        ++seen[index(r.field)];
    for (const auto& r : kSecondSectorLayout)
        ++seen[index(r.field)];
    for (int n : seen) {
        if (n != 1)
            return false;
    }
    return true;
}

} // namespace layout_check

static_assert(layout_check::rowsFit(kFirstSectorLayout));
static_assert(layout_check::rowsFit(kSecondSectorLayout));
static_assert(layout_check::rowsDisjoint(kFirstSectorLayout));
static_assert(layout_check::rowsDisjoint(kSecondSectorLayout));
static_assert(layout_check::rowsInOrder(kFirstSectorLayout));
static_assert(layout_check::rowsInOrder(kSecondSectorLayout));
static_assert(layout_check::everyFieldOnce());

// Capacity of a drive record as the window shows it: exact 64-bit arithmetic,
// two decimals, at least four characters, then " MB" or " GB".
[[nodiscard]] std::string capacityText(std::int32_t cylinders, std::uint8_t heads,
                                       std::uint8_t sectorsPerTrack);

} // namespace vandrelle
