// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The fifty fields of the machine's record, one per read-only edit box of the
// main window, and the one table that says everything about each: its name,
// the caption beside its edit box, the group panel it stands in, and where in
// which hidden sector it lies and how it is decoded. The decoder, the window
// and vandrelle-dump's text, JSON and hex output all read this table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vandrelle {

// In display-stage order: the order in which the window copies the display
// texts into their edit boxes.
enum class Field : std::uint8_t {
    LModel,
    LMfgNumber,
    LMfgTime,
    LSerNumber,
    LCPU,
    LSpeed,
    LRAM,
    LVideoCard,
    LVideoMemory,
    LCacheMemory,
    LFormat,
    LHardDrive,
    LHDType,
    LCyl,
    LHD,
    LPre,
    LLZ,
    LSec,
    LFloppy1,
    LFloppy2,
    LHD1,
    LHD2,
    LZip1,
    LZip2,
    LCDRom1,
    LCDRom2,
    LSystem,
    LSoundCard,
    LSoundInt,
    LModem,
    LModemPort,
    LModemAddr,
    LModemInt,
    LTVCard,
    LScanner,
    LMediaSelect,
    LRadioCard,
    LRemote,
    LKeyboard,
    LCaseType,
    LNetworkCard,
    LDOSVer,
    LSerialPort1,
    LSerialPort2,
    LSerialPort3,
    LSerialPort4,
    LParPort1,
    LParPort2,
    LParPort3,
    LBIOSType,
};

inline constexpr std::size_t kFieldCount = 50;

constexpr std::size_t index(Field f) {
    return static_cast<std::size_t>(f);
}

// A display text: at most 255 single-byte characters of code page 1252.
using DisplayText = std::string;

// All fifty display texts, indexed by Field.
using DisplayTexts = std::array<DisplayText, kFieldCount>;

// The thirteen group panels of the main window, in tab order.
enum class Panel : std::uint8_t {
    Identity,
    Processor,
    Peripherals,
    Video,
    Sound,
    Modem,
    SerialPorts,
    Cards,
    ParallelPorts,
    HardDrive,
    Floppies,
    CdRoms,
    ZipDrives,
};
inline constexpr std::size_t kPanelCount = 13;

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

inline constexpr std::size_t kSectorSize = 512;
inline constexpr std::uint8_t kFirstHiddenSector = 62;
inline constexpr std::uint8_t kSecondHiddenSector = 63;

struct FieldRow {
    Field field;
    std::string_view name;    // the edit box's name, also the field's JSON member
    std::string_view caption; // the label beside the edit box; empty for none
    Panel panel;
    std::uint8_t sector; // whose decoder sets the text: 62 or 63
    std::uint16_t offset;
    std::uint16_t width;
    Kind kind;
    Rule rule{};
    // What a screen reader calls the edit box where the window shows no caption.
    std::string_view accessibleName{};
};

namespace field_table {

using enum Field;
using enum Panel;
using enum Kind;
inline constexpr std::uint8_t S62 = kFirstHiddenSector;
inline constexpr std::uint8_t S63 = kSecondHiddenSector;

// Panel by panel in tab order, and within a panel from top to bottom. The two
// capacity rows span their whole 8-byte drive record; drive 1's geometry rows
// lie inside it.
// clang-format off
inline constexpr std::array<FieldRow, kFieldCount> kRows{{
    // field       name            caption            panel          sector offset width kind
    {LModel,       "LModel",       "Model",           Identity,      S62, 0x000, 25, Text},
    {LSystem,      "LSystem",      "Motherboard",     Identity,      S63, 0x1B5, 15, Text},
    {LMfgNumber,   "LMfgNumber",   "Mfg's Number",    Identity,      S62, 0x019, 14, Text},
    {LMfgTime,     "LMfgTime",     "Mfg Time",        Identity,      S63, 0x0EF, 24, Text},
    {LSerNumber,   "LSerNumber",   "Serial Number",   Identity,      S62, 0x187, 25, Text},
    {LFormat,      "LFormat",      "Format Number",   Identity,      S62, 0x12B, 13, Text},

    {LCPU,         "LCPU",         "CPU",             Processor,     S62, 0x062, 13, Text},
    {LSpeed,       "LSpeed",       "Speed",           Processor,     S62, 0x06F,  2, GatedNumber,
        {.suffix = " MHz"}},
    {LRAM,         "LRAM",         "RAM",             Processor,     S62, 0x07F,  2, SizeField,
        {.suffix = " MB", .emptyText = "1 MB", .bitField = true, .plus = 1}},
    {LCacheMemory, "LCacheMemory", "Cache Memory",    Processor,     S62, 0x1A0,  2, SizeField,
        {.suffix = " KB", .emptyText = "0 KB"}},
    {LDOSVer,      "LDOSVer",      "DOS Version",     Processor,     S62, 0x043, 13, Text},
    {LBIOSType,    "LBIOSType",    "BIOS Type",       Processor,     S63, 0x0EE,  1, BiosTypeCode},

    {LKeyboard,    "LKeyboard",    "Keyboard",        Peripherals,   S63, 0x160, 15, Text},
    {LCaseType,    "LCaseType",    "Case Type",       Peripherals,   S63, 0x192, 35, Text},
    {LMediaSelect, "LMediaSelect", "Media Select",    Peripherals,   S63, 0x126, 15, DeviceText},
    {LScanner,     "LScanner",     "Scanner",         Peripherals,   S62, 0x1EF, 16, DeviceText},
    {LRemote,      "LRemote",      "Remote",          Peripherals,   S63, 0x16F, 35, DeviceText},

    {LVideoCard,   "LVideoCard",   "Video Card",      Video,         S62, 0x0B8, 25, Text},
    {LVideoMemory, "LVideoMemory", "Video Memory",    Video,         S62, 0x0D1,  1, SizeField,
        {.suffix = " MB", .emptyText = "0 MB", .bitField = true}},

    {LSoundCard,   "LSoundCard",   "Sound Card",      Sound,         S62, 0x165, 25, DeviceText},
    {LSoundInt,    "LSoundInt",    "Sound IRQ",       Sound,         S63, 0x0AB,  1, GatedNumber},

    {LModem,       "LModem",       "Modem",           Modem,         S63, 0x003, 25, Text},
    {LModemPort,   "LModemPort",   "Comm Port",       Modem,         S63, 0x044,  1, GatedNumber},
    {LModemAddr,   "LModemAddr",   "Comm Addr",       Modem,         S63, 0x045,  2, PortField},
    {LModemInt,    "LModemInt",    "Modem IRQ",       Modem,         S63, 0x048,  1, GatedNumber},

    {LSerialPort1, "LSerialPort1", "Serial Port 1",   SerialPorts,   S62, 0x104,  2, PortField,
        {.suffix = " (COM1)"}},
    {LSerialPort2, "LSerialPort2", "Serial Port 2",   SerialPorts,   S62, 0x106,  2, PortField,
        {.suffix = " (COM2)"}},
    {LSerialPort3, "LSerialPort3", "Serial Port 3",   SerialPorts,   S62, 0x108,  2, PortField,
        {.suffix = " (COM3)"}},
    {LSerialPort4, "LSerialPort4", "Serial Port 4",   SerialPorts,   S62, 0x10A,  2, PortField,
        {.suffix = " (COM4)"}},

    {LTVCard,      "LTVCard",      "TV Card",         Cards,         S62, 0x14C, 24, DeviceText},
    {LRadioCard,   "LRadioCard",   "Radio Card",      Cards,         S63, 0x140, 15, DeviceText},
    {LNetworkCard, "LNetworkCard", "Network Card",    Cards,         S63, 0x1D5, 10, DeviceText},

    {LParPort1,    "LParPort1",    "Parallel Port 1", ParallelPorts, S62, 0x10C,  2, PortField,
        {.suffix = " (LPT1)"}},
    {LParPort2,    "LParPort2",    "Parallel Port 2", ParallelPorts, S62, 0x10E,  2, PortField,
        {.suffix = " (LPT2)"}},
    {LParPort3,    "LParPort3",    "Parallel Port 3", ParallelPorts, S62, 0x110,  2, PortField,
        {.suffix = " (LPT3)"}},

    {LHardDrive,   "LHardDrive",   "Hard Drive",      HardDrive,     S62, 0x034, 15, Text},
    {LHD1,         "LHD1",         "",                HardDrive,     S62, 0x050,  8, Capacity,
        {}, "Hard Drive 1 Capacity"},
    {LHD2,         "LHD2",         "",                HardDrive,     S62, 0x058,  8, Capacity,
        {}, "Hard Drive 2 Capacity"},
    {LHDType,      "LHDType",      "Type",            HardDrive,     S62, 0x000,  0, FixedText,
        {.setText = "AUTO-CONFIGURE"}},
    {LCyl,         "LCyl",         "Cyl",             HardDrive,     S62, 0x050,  2, SectorWord},
    {LHD,          "LHD",          "HD",              HardDrive,     S62, 0x052,  1, ByteNumber},
    {LPre,         "LPre",         "Pre",             HardDrive,     S62, 0x056,  2, SectorWord},
    {LLZ,          "LLZ",          "LZ",              HardDrive,     S62, 0x054,  2, SectorWord},
    {LSec,         "LSec",         "Sec",             HardDrive,     S62, 0x053,  1, ByteNumber},

    {LFloppy1,     "LFloppy1",     "Floppy A:",       Floppies,      S62, 0x081, 15, FloppyText},
    {LFloppy2,     "LFloppy2",     "Floppy B:",       Floppies,      S62, 0x090, 15, FloppyText},

    {LCDRom1,      "LCDRom1",      "CD-ROM 1",        CdRoms,        S62, 0x112, 25, DeviceText},
    {LCDRom2,      "LCDRom2",      "CD-ROM 2",        CdRoms,        S63, 0x10B, 25, DeviceText},

    {LZip1,        "LZip1",        "Zip Drive 1",     ZipDrives,     S63, 0x1DF,  1, FlagBit,
        {.setText = "IOMega ZIP 100", .clearText = kNotInstalled, .mask = 0x04}},
    {LZip2,        "LZip2",        "Zip Drive 2",     ZipDrives,     S63, 0x000,  0, FixedText,
        {.setText = kNotInstalled}},
}};
// clang-format on

// Where each field's row stands in kRows, indexed by Field.
inline constexpr std::array<std::size_t, kFieldCount> kRowOf = [] {
    std::array<std::size_t, kFieldCount> at{};
    for (std::size_t i = 0; i < kRows.size(); ++i)
        at[index(kRows[i].field)] = i;
    return at;
}();

} // namespace field_table

// Every field, in the window's tab order.
inline constexpr const std::array<FieldRow, kFieldCount>& kFields = field_table::kRows;

[[nodiscard]] constexpr const FieldRow& fieldRow(Field f) {
    return kFields[field_table::kRowOf[index(f)]];
}
[[nodiscard]] constexpr std::string_view fieldName(Field f) {
    return fieldRow(f).name;
}
[[nodiscard]] constexpr std::string_view captionOf(Field f) {
    return fieldRow(f).caption;
}
// What a screen reader calls the field's edit box: its caption, or the name the table
// gives a field without one.
[[nodiscard]] constexpr std::string_view accessibleNameOf(const FieldRow& row) {
    return row.caption.empty() ? row.accessibleName : row.caption;
}
[[nodiscard]] constexpr std::string_view accessibleNameOf(Field f) {
    return accessibleNameOf(fieldRow(f));
}

// The display stage's order, as data: the window and the tool walk this.
inline constexpr std::array<Field, kFieldCount> kDisplayStageOrder = [] {
    std::array<Field, kFieldCount> order{};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        order[i] = static_cast<Field>(i);
    return order;
}();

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

// The checks below run once per field, each a template over the field: a
// static_assert's message can only be a fixed text, so the message says what is
// wrong and the compiler's instantiation note names the field ("In instantiation
// of ... fieldIsSound() [with vandrelle::Field F = vandrelle::Field::LCyl]", or
// "in instantiation of ... fieldIsSound<vandrelle::Field::LCyl>").
namespace field_check {

// Where a field's row stands: how many rows give it, and the last of them.
struct Found {
    int rows = 0;
    std::size_t at = 0;
};

constexpr Found rowOf(Field field) {
    Found found;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (kFields[i].field == field)
            found = {found.rows + 1, i};
    return found;
}

constexpr bool inHiddenSector(const FieldRow& r) {
    return r.sector == kFirstHiddenSector || r.sector == kSecondHiddenSector;
}

constexpr bool widthFits(const FieldRow& r) {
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
    case Kind::FlagBit:
        return r.width == 1;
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

constexpr bool maskFits(const FieldRow& r) {
    return r.kind != Kind::FlagBit || (r.rule.mask != 0 && (r.rule.mask & (r.rule.mask - 1)) == 0);
}

// No byte feeds two fields, except that a capacity row spans its drive record.
constexpr bool overlaps(const FieldRow& a, const FieldRow& b) {
    return a.sector == b.sector && a.kind != Kind::Capacity && b.kind != Kind::Capacity &&
           a.offset < b.offset + b.width && b.offset < a.offset + a.width;
}

constexpr bool sharesNoByte(std::size_t at) {
    for (std::size_t j = 0; j < kFields.size(); ++j)
        if (j != at && overlaps(kFields[at], kFields[j]))
            return false;
    return true;
}

constexpr bool nameIsItsOwn(std::size_t at) {
    for (std::size_t j = 0; j < kFields.size(); ++j)
        if (j != at && accessibleNameOf(kFields[j]) == accessibleNameOf(kFields[at]))
            return false;
    return true;
}

template <Field F> constexpr bool fieldIsSound() {
    constexpr Found found = rowOf(F);
    static_assert(found.rows > 0, "the field has a row in the field table");
    static_assert(found.rows < 2, "the field has only one row in the field table");
    if constexpr (found.rows == 1) {
        constexpr std::size_t at = found.at;
        constexpr const FieldRow& row = kFields[at];
        static_assert(inHiddenSector(row), "the field lies in sector 62 or 63");
        static_assert(row.offset + row.width <= kSectorSize, "the field ends inside its sector");
        static_assert(widthFits(row), "the field's width is one its kind decodes");
        static_assert(maskFits(row), "a flag bit's mask is one bit");
        static_assert(sharesNoByte(at),
                      "no byte of the field feeds another field (only a capacity row spans "
                      "others)");
        // Every panel's rows stand together, the panels in tab order.
        static_assert(at == 0 || kFields[at - 1].panel <= row.panel,
                      "the rows stand panel by panel in tab order: this one is in an earlier "
                      "panel than the row above it");
        static_assert(at + 1 != kFields.size() || row.panel == static_cast<Panel>(kPanelCount - 1),
                      "the last row stands in the last panel");
        // Every edit box has a name of its own for a screen reader: its caption, or
        // else the table's name for it, never both. No caption holds an '&', which a
        // label standing for its edit box would take as a mnemonic and draw underlined.
        static_assert(row.caption.empty() != row.accessibleName.empty(),
                      "the field has a caption or else an accessible name, never both");
        static_assert(row.caption.find('&') == std::string_view::npos,
                      "the caption holds no '&', which a label would draw as a mnemonic");
        static_assert(nameIsItsOwn(at), "no other field has the same caption or accessible name");
    }
    return true;
}

template <std::size_t... I> constexpr bool everyFieldIsSound(std::index_sequence<I...>) {
    return (fieldIsSound<static_cast<Field>(I)>() && ...);
}

constexpr std::size_t rowsOfSector(std::uint8_t sector) {
    std::size_t n = 0;
    for (const auto& r : kFields)
        n += r.sector == sector ? 1 : 0;
    return n;
}

} // namespace field_check

static_assert(field_check::everyFieldIsSound(std::make_index_sequence<kFieldCount>()),
              "each field's row is checked on its own above");
static_assert(field_check::rowsOfSector(kFirstHiddenSector) == 33,
              "sector 62's decoder sets 33 fields");
static_assert(field_check::rowsOfSector(kSecondHiddenSector) == 17,
              "sector 63's decoder sets 17 fields");

} // namespace vandrelle
