#pragma once

// The main window's thirteen group panels as data: where each stands on the
// scroll area's virtual plane, its divider line, and its rows of caption and
// edit box. One builder makes every panel from these rows.

#include "sectors/fields.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace vandrelle::layout {

// Inside every group panel.
inline constexpr int kPanelWidth = 289;
inline constexpr int kLeftColumn = 8;
inline constexpr int kRightColumn = 304;
inline constexpr int kCaptionX = 8;
inline constexpr int kEditX = 112;
inline constexpr int kEditWidth = 161;
inline constexpr int kEditHeight = 21;
inline constexpr int kDividerTop = 4; // and it ends 4 pixels above the panel's bottom

// The captions are Label1 .. Label48.
inline constexpr int kLastLabel = 48;

struct Row {
    int top;
    int label; // the caption is LabelN; 0 for a row without a caption
    std::string_view caption;
    Field edit;
    bool captionLower; // the caption stands one pixel below its edit box
};

struct GroupPanel {
    int panel; // RzPanelN
    int left;
    int top; // on the virtual plane
    int height;
    int divider; // BevelN
    int dividerX;
    int dividerWidth;
    std::span<const Row> rows;
};

using F = Field;

inline constexpr Row kRzPanel1Rows[] = {
    {8, 17, "Model", F::LModel, false},
    {32, 37, "Motherboard", F::LSystem, false},
    {56, 18, "Mfg's Number", F::LMfgNumber, false},
    {80, 45, "Mfg Time", F::LMfgTime, false},
    {104, 19, "Serial Number", F::LSerNumber, false},
    {128, 20, "Format Number", F::LFormat, false},
};
inline constexpr Row kRzPanel2Rows[] = {
    {8, 21, "CPU", F::LCPU, false},
    {32, 22, "Speed", F::LSpeed, false},
    {56, 23, "RAM", F::LRAM, false},
    {80, 25, "Cache Memory", F::LCacheMemory, false},
    {104, 39, "DOS Version", F::LDOSVer, false},
    {128, 44, "BIOS Type", F::LBIOSType, false},
};
inline constexpr Row kRzPanel6Rows[] = {
    {8, 4, "Keyboard", F::LKeyboard, false},          {32, 5, "Case Type", F::LCaseType, false},
    {56, 10, "Media Select", F::LMediaSelect, false}, {80, 9, "Scanner", F::LScanner, false},
    {104, 12, "Remote", F::LRemote, false},
};
inline constexpr Row kRzPanel14Rows[] = {
    {8, 38, "Video Card", F::LVideoCard, false},
    {32, 24, "Video Memory", F::LVideoMemory, false},
};
inline constexpr Row kRzPanel15Rows[] = {
    {8, 6, "Sound Card", F::LSoundCard, false},
    {32, 41, "Sound IRQ", F::LSoundInt, false},
};
inline constexpr Row kRzPanel16Rows[] = {
    {8, 8, "Modem", F::LModem, false},
    {32, 40, "Comm Port", F::LModemPort, false},
    {56, 42, "Comm Addr", F::LModemAddr, false},
    {80, 43, "Modem IRQ", F::LModemInt, false},
};
inline constexpr Row kRzPanel12Rows[] = {
    {8, 14, "Serial Port 1", F::LSerialPort1, false},
    {32, 15, "Serial Port 2", F::LSerialPort2, false},
    {56, 16, "Serial Port 3", F::LSerialPort3, false},
    {80, 33, "Serial Port 4", F::LSerialPort4, false},
};
inline constexpr Row kRzPanel7Rows[] = {
    {8, 7, "TV Card", F::LTVCard, false},
    {32, 11, "Radio Card", F::LRadioCard, false},
    {56, 13, "Network Card", F::LNetworkCard, false},
};
inline constexpr Row kRzPanel13Rows[] = {
    {8, 34, "Parallel Port 1", F::LParPort1, false},
    {32, 35, "Parallel Port 2", F::LParPort2, false},
    {56, 36, "Parallel Port 3", F::LParPort3, false},
};
// The hard drive panel: the drive and its two capacity lines, the separator
// RzPanel4, then the geometry of drive 1.
inline constexpr Row kRzPanel11Rows[] = {
    {8, 26, "Hard Drive", F::LHardDrive, true},
    {32, 0, "", F::LHD1, false},
    {56, 0, "", F::LHD2, false},
    {88, 27, "Type", F::LHDType, true},
    {112, 28, "Cyl", F::LCyl, true},
    {136, 29, "HD", F::LHD, true},
    {160, 30, "Pre", F::LPre, true},
    {184, 31, "LZ", F::LLZ, true},
    {208, 32, "Sec", F::LSec, true},
};
inline constexpr Row kRzPanel5Rows[] = {
    {8, 1, "Floppy A:", F::LFloppy1, true},
    {32, 46, "Floppy B:", F::LFloppy2, false},
};
inline constexpr Row kRzPanel8Rows[] = {
    {8, 2, "CD-ROM 1", F::LCDRom1, false},
    {32, 47, "CD-ROM 2", F::LCDRom2, false},
};
inline constexpr Row kRzPanel9Rows[] = {
    {8, 3, "Zip Drive 1", F::LZip1, false},
    {32, 48, "Zip Drive 2", F::LZip2, false},
};

// In tab order.
inline constexpr std::array<GroupPanel, 13> kGroupPanels = {{
    {1, kLeftColumn, 8, 161, 1, 104, 8, kRzPanel1Rows},
    {2, kRightColumn, 8, 161, 13, 104, 8, kRzPanel2Rows},
    {6, kLeftColumn, 176, 137, 12, 104, 9, kRzPanel6Rows},
    {14, kRightColumn, 176, 65, 8, 104, 9, kRzPanel14Rows},
    {15, kRightColumn, 248, 65, 9, 104, 9, kRzPanel15Rows},
    {16, kLeftColumn, 320, 113, 11, 104, 9, kRzPanel16Rows},
    {12, kRightColumn, 320, 113, 2, 103, 9, kRzPanel12Rows},
    {7, kLeftColumn, 440, 89, 14, 104, 9, kRzPanel7Rows},
    {13, kRightColumn, 440, 89, 5, 104, 9, kRzPanel13Rows},
    {11, kLeftColumn, 536, 241, 15, 104, 9, kRzPanel11Rows},
    {5, kRightColumn, 536, 65, 3, 104, 9, kRzPanel5Rows},
    {8, kRightColumn, 624, 65, 4, 104, 9, kRzPanel8Rows},
    {9, kRightColumn, 712, 65, 10, 104, 9, kRzPanel9Rows},
}};

// The separator inside RzPanel11, between the drive lines and the geometry.
inline constexpr int kSeparatorPanel = 4;
inline constexpr int kSeparatorParent = 11;
inline constexpr int kSeparatorLeft = 4, kSeparatorTop = 80, kSeparatorWidth = 282,
                     kSeparatorHeight = 5;

// The edit boxes in tab order, panel by panel.
[[nodiscard]] constexpr std::array<Field, kFieldCount> tabOrder() {
    std::array<Field, kFieldCount> order{};
    std::size_t n = 0;
    for (const auto& panel : kGroupPanels)
        for (const auto& row : panel.rows)
            order[n++] = row.edit;
    return order;
}

// An edit box's top on the virtual plane.
[[nodiscard]] constexpr int virtualTop(Field field) {
    for (const auto& panel : kGroupPanels)
        for (const auto& row : panel.rows)
            if (row.edit == field)
                return panel.top + row.top;
    return -1;
}

// Every field has exactly one row, every label number at most one, and every
// row fits inside its panel.
inline constexpr bool kLayoutIsSound = [] {
    std::array<int, kFieldCount> seen{};
    std::array<int, kLastLabel + 1> labels{};
    std::size_t rows = 0;
    for (const auto& panel : kGroupPanels) {
        for (const auto& row : panel.rows) {
            ++rows;
            if (++seen[index(row.edit)] != 1)
                return false;
            if (row.label < 0 || row.label > kLastLabel ||
                (row.label != 0 && ++labels[row.label] != 1))
                return false;
            if (row.top + kEditHeight > panel.height - kDividerTop)
                return false;
        }
    }
    return rows == kFieldCount;
}();
static_assert(kLayoutIsSound, "the group panel table must hold each field once, inside its panel");

} // namespace vandrelle::layout
