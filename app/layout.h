// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The main window as data: the title strip above the scroll area, and the
// thirteen group panels on the scroll area's virtual plane with their divider
// lines and their rows of caption and edit box. The captions and which field
// goes in which panel come from the field table; this adds only the form's
// geometry and its control numbers. The form is built from these tables alone.

#include "app/scrollplan.h"
#include "sectors/fields.h"

#include <array>
#include <cstddef>
#include <span>

namespace vandrelle::layout {

// Relative to the parent's client area.
struct Rect {
    int left;
    int top;
    int width;
    int height;
};

// The controls that stand once on the form, named as the form names them.
struct Form {
    int clientWidth;
    int clientHeight;
    Rect RzPanel3;   // the title panel
    Rect RzLabel2;   // the title, inside RzPanel3
    Rect Panel1;     // the left logo frame
    Rect Panel2;     // the right logo frame
    Rect logo;       // Image1 inside Panel1, Image2 inside Panel2
    Rect Panel3;     // around the scroll area
    Rect ScrollBox1; // inside Panel3
    int scrollStart; // ScrollBox1's position as the form creates it
};

inline constexpr Form kForm{
    .clientWidth = 632,
    .clientHeight = 434,
    .RzPanel3 = {146, 11, 341, 60},
    .RzLabel2 = {9, 7, 320, 45},
    .Panel1 = {4, 11, 133, 60},
    .Panel2 = {496, 11, 133, 60},
    .logo = {4, 4, 124, 51},
    .Panel3 = {4, 80, 625, 346},
    .ScrollBox1 = {4, 4, 616, 337},
    .scrollStart = 450,
};

// The scroll box's one-pixel border leaves the view the scrolling works with.
inline constexpr int kScrollBoxBorder = 1;
static_assert(kForm.ScrollBox1.height - 2 * kScrollBoxBorder == kScrollView);

// Inside every group panel.
inline constexpr int kPanelWidth = 289;
inline constexpr int kLeftColumn = 8;
inline constexpr int kRightColumn = 304;
inline constexpr int kCaptionX = 8;
inline constexpr int kEditX = 112;
inline constexpr int kEditWidth = 161;
inline constexpr int kEditHeight = 21;
inline constexpr int kDividerTop = 4; // and it ends 4 pixels above the panel's bottom

struct Row {
    int top;
    int label; // the caption is LabelN; 0 for a row without a caption
    Field edit;
    bool captionLower; // the caption stands one pixel below its edit box
};

struct GroupPanel {
    Panel id;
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
    {8, 17, F::LModel, false},    {32, 37, F::LSystem, false},     {56, 18, F::LMfgNumber, false},
    {80, 45, F::LMfgTime, false}, {104, 19, F::LSerNumber, false}, {128, 20, F::LFormat, false},
};
inline constexpr Row kRzPanel2Rows[] = {
    {8, 21, F::LCPU, false},          {32, 22, F::LSpeed, false},   {56, 23, F::LRAM, false},
    {80, 25, F::LCacheMemory, false}, {104, 39, F::LDOSVer, false}, {128, 44, F::LBIOSType, false},
};
inline constexpr Row kRzPanel6Rows[] = {
    {8, 4, F::LKeyboard, false}, {32, 5, F::LCaseType, false}, {56, 10, F::LMediaSelect, false},
    {80, 9, F::LScanner, false}, {104, 12, F::LRemote, false},
};
inline constexpr Row kRzPanel14Rows[] = {
    {8, 38, F::LVideoCard, false},
    {32, 24, F::LVideoMemory, false},
};
inline constexpr Row kRzPanel15Rows[] = {
    {8, 6, F::LSoundCard, false},
    {32, 41, F::LSoundInt, false},
};
inline constexpr Row kRzPanel16Rows[] = {
    {8, 8, F::LModem, false},
    {32, 40, F::LModemPort, false},
    {56, 42, F::LModemAddr, false},
    {80, 43, F::LModemInt, false},
};
inline constexpr Row kRzPanel12Rows[] = {
    {8, 14, F::LSerialPort1, false},
    {32, 15, F::LSerialPort2, false},
    {56, 16, F::LSerialPort3, false},
    {80, 33, F::LSerialPort4, false},
};
inline constexpr Row kRzPanel7Rows[] = {
    {8, 7, F::LTVCard, false},
    {32, 11, F::LRadioCard, false},
    {56, 13, F::LNetworkCard, false},
};
inline constexpr Row kRzPanel13Rows[] = {
    {8, 34, F::LParPort1, false},
    {32, 35, F::LParPort2, false},
    {56, 36, F::LParPort3, false},
};
// The hard drive panel: the drive and its two capacity lines, the separator
// RzPanel4, then the geometry of drive 1.
inline constexpr Row kRzPanel11Rows[] = {
    {8, 26, F::LHardDrive, true}, {32, 0, F::LHD1, false},  {56, 0, F::LHD2, false},
    {88, 27, F::LHDType, true},   {112, 28, F::LCyl, true}, {136, 29, F::LHD, true},
    {160, 30, F::LPre, true},     {184, 31, F::LLZ, true},  {208, 32, F::LSec, true},
};
inline constexpr Row kRzPanel5Rows[] = {
    {8, 1, F::LFloppy1, true},
    {32, 46, F::LFloppy2, false},
};
inline constexpr Row kRzPanel8Rows[] = {
    {8, 2, F::LCDRom1, false},
    {32, 47, F::LCDRom2, false},
};
inline constexpr Row kRzPanel9Rows[] = {
    {8, 3, F::LZip1, false},
    {32, 48, F::LZip2, false},
};

// In tab order.
inline constexpr std::array<GroupPanel, 13> kGroupPanels = {{
    {Panel::Identity, 1, kLeftColumn, 8, 161, 1, 104, 8, kRzPanel1Rows},
    {Panel::Processor, 2, kRightColumn, 8, 161, 13, 104, 8, kRzPanel2Rows},
    {Panel::Peripherals, 6, kLeftColumn, 176, 137, 12, 104, 9, kRzPanel6Rows},
    {Panel::Video, 14, kRightColumn, 176, 65, 8, 104, 9, kRzPanel14Rows},
    {Panel::Sound, 15, kRightColumn, 248, 65, 9, 104, 9, kRzPanel15Rows},
    {Panel::Modem, 16, kLeftColumn, 320, 113, 11, 104, 9, kRzPanel16Rows},
    {Panel::SerialPorts, 12, kRightColumn, 320, 113, 2, 103, 9, kRzPanel12Rows},
    {Panel::Cards, 7, kLeftColumn, 440, 89, 14, 104, 9, kRzPanel7Rows},
    {Panel::ParallelPorts, 13, kRightColumn, 440, 89, 5, 104, 9, kRzPanel13Rows},
    {Panel::HardDrive, 11, kLeftColumn, 536, 241, 15, 104, 9, kRzPanel11Rows},
    {Panel::Floppies, 5, kRightColumn, 536, 65, 3, 104, 9, kRzPanel5Rows},
    {Panel::CdRoms, 8, kRightColumn, 624, 65, 4, 104, 9, kRzPanel8Rows},
    {Panel::ZipDrives, 9, kRightColumn, 712, 65, 10, 104, 9, kRzPanel9Rows},
}};

// The separator in the hard drive panel, between the drive lines and the
// geometry: a Raize panel of the group panels' series.
struct Separator {
    int panel; // RzPanelN
    Panel in;
    Rect rect;
};
inline constexpr Separator kSeparator{4, Panel::HardDrive, {4, 80, 282, 5}};

// The numbers the form's controls carry, each below these limits.
inline constexpr std::size_t kRzPanelSlots = 17; // RzPanel1 .. RzPanel16
inline constexpr std::size_t kBevelSlots = 16;   // Bevel1 .. Bevel15
inline constexpr std::size_t kLabelSlots = 49;   // Label1 .. Label48

// Every field has exactly one row, in the panel and the order the field table
// gives, with a caption exactly when the field has one; every control number
// is used once and has its slot; every row fits inside its panel.
inline constexpr bool kLayoutIsSound = [] {
    std::array<int, kFieldCount> seen{};
    std::array<int, kLabelSlots> labels{};
    std::array<int, kBevelSlots> bevels{};
    std::array<int, kRzPanelSlots> panels{};
    auto once = [](auto& uses, int number) {
        return number > 0 && static_cast<std::size_t>(number) < uses.size() &&
               ++uses[static_cast<std::size_t>(number)] == 1;
    };
    std::size_t rows = 0;
    for (std::size_t p = 0; p < kGroupPanels.size(); ++p) {
        const auto& panel = kGroupPanels[p];
        if (panel.id != static_cast<Panel>(p) || !once(panels, panel.panel) ||
            !once(bevels, panel.divider))
            return false;
        for (const auto& row : panel.rows) {
            if (rows >= kFields.size() || kFields[rows].field != row.edit ||
                kFields[rows].panel != panel.id)
                return false;
            ++rows;
            if (++seen[index(row.edit)] != 1)
                return false;
            if ((row.label != 0) != !captionOf(row.edit).empty())
                return false;
            if (row.label != 0 && !once(labels, row.label))
                return false;
            if (row.top + kEditHeight > panel.height - kDividerTop)
                return false;
        }
    }
    // The highest slot of each series is taken, so no slot is wasted.
    return rows == kFieldCount && once(panels, kSeparator.panel) && labels.back() == 1 &&
           bevels.back() == 1 && panels.back() == 1;
}();
static_assert(kLayoutIsSound, "the group panel table must hold each field once, inside its panel");

} // namespace vandrelle::layout
