#pragma once

// The fifty fields of the machine's record, one per read-only edit box of the
// main window. The enum runs in display-stage order: the order in which the
// window copies the display texts into their edit boxes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vandrelle {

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

// The edit-box names, indexed by Field.
inline constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "LModel",       "LMfgNumber",   "LMfgTime",     "LSerNumber",   "LCPU",         "LSpeed",
    "LRAM",         "LVideoCard",   "LVideoMemory", "LCacheMemory", "LFormat",      "LHardDrive",
    "LHDType",      "LCyl",         "LHD",          "LPre",         "LLZ",          "LSec",
    "LFloppy1",     "LFloppy2",     "LHD1",         "LHD2",         "LZip1",        "LZip2",
    "LCDRom1",      "LCDRom2",      "LSystem",      "LSoundCard",   "LSoundInt",    "LModem",
    "LModemPort",   "LModemAddr",   "LModemInt",    "LTVCard",      "LScanner",     "LMediaSelect",
    "LRadioCard",   "LRemote",      "LKeyboard",    "LCaseType",    "LNetworkCard", "LDOSVer",
    "LSerialPort1", "LSerialPort2", "LSerialPort3", "LSerialPort4", "LParPort1",    "LParPort2",
    "LParPort3",    "LBIOSType",
};

constexpr std::size_t index(Field f) {
    return static_cast<std::size_t>(f);
}
constexpr std::string_view fieldName(Field f) {
    return kFieldNames[index(f)];
}

// The display stage's order, as data: the window and the tool walk this.
inline constexpr std::array<Field, kFieldCount> kDisplayStageOrder = [] {
    std::array<Field, kFieldCount> order{};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        order[i] = static_cast<Field>(i);
    return order;
}();

static_assert(index(Field::LBIOSType) + 1 == kFieldCount);

// A display text: at most 255 single-byte characters of code page 1252.
using DisplayText = std::string;

// All fifty display texts, indexed by Field.
using DisplayTexts = std::array<DisplayText, kFieldCount>;

} // namespace vandrelle
