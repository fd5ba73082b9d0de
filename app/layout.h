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
#include <utility>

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
static_assert(kForm.ScrollBox1.height - 2 * kScrollBoxBorder == kScrollView,
              "ScrollBox1's view is as high as the scrolling takes it to be");

// Inside every group panel.
inline constexpr int kPanelWidth = 289;
inline constexpr int kLeftColumn = 8;
inline constexpr int kRightColumn = 304;
inline constexpr int kCaptionX = 8;
inline constexpr int kEditX = 112;
inline constexpr int kEditWidth = 161;
inline constexpr int kEditHeight = 21;
inline constexpr int kDividerTop = 4; // and it ends 4 pixels above the panel's bottom

// Where a row's caption stands against its edit box.
enum class CaptionAt {
    Level,
    OneBelow, // one pixel lower than the box
};

struct Row {
    int top;
    int label = 0; // the caption is LabelN; none (0) for a row without a caption
    Field edit;
    CaptionAt captionAt = CaptionAt::Level;
};

[[nodiscard]] constexpr int captionTop(const Row& row) {
    return row.top + (row.captionAt == CaptionAt::OneBelow ? 1 : 0);
}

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

// clang-format off
inline constexpr Row kRzPanel1Rows[] = {
    {.top = 8,   .label = 17, .edit = F::LModel},
    {.top = 32,  .label = 37, .edit = F::LSystem},
    {.top = 56,  .label = 18, .edit = F::LMfgNumber},
    {.top = 80,  .label = 45, .edit = F::LMfgTime},
    {.top = 104, .label = 19, .edit = F::LSerNumber},
    {.top = 128, .label = 20, .edit = F::LFormat},
};
inline constexpr Row kRzPanel2Rows[] = {
    {.top = 8,   .label = 21, .edit = F::LCPU},
    {.top = 32,  .label = 22, .edit = F::LSpeed},
    {.top = 56,  .label = 23, .edit = F::LRAM},
    {.top = 80,  .label = 25, .edit = F::LCacheMemory},
    {.top = 104, .label = 39, .edit = F::LDOSVer},
    {.top = 128, .label = 44, .edit = F::LBIOSType},
};
inline constexpr Row kRzPanel6Rows[] = {
    {.top = 8,   .label = 4,  .edit = F::LKeyboard},
    {.top = 32,  .label = 5,  .edit = F::LCaseType},
    {.top = 56,  .label = 10, .edit = F::LMediaSelect},
    {.top = 80,  .label = 9,  .edit = F::LScanner},
    {.top = 104, .label = 12, .edit = F::LRemote},
};
inline constexpr Row kRzPanel14Rows[] = {
    {.top = 8,   .label = 38, .edit = F::LVideoCard},
    {.top = 32,  .label = 24, .edit = F::LVideoMemory},
};
inline constexpr Row kRzPanel15Rows[] = {
    {.top = 8,   .label = 6,  .edit = F::LSoundCard},
    {.top = 32,  .label = 41, .edit = F::LSoundInt},
};
inline constexpr Row kRzPanel16Rows[] = {
    {.top = 8,   .label = 8,  .edit = F::LModem},
    {.top = 32,  .label = 40, .edit = F::LModemPort},
    {.top = 56,  .label = 42, .edit = F::LModemAddr},
    {.top = 80,  .label = 43, .edit = F::LModemInt},
};
inline constexpr Row kRzPanel12Rows[] = {
    {.top = 8,   .label = 14, .edit = F::LSerialPort1},
    {.top = 32,  .label = 15, .edit = F::LSerialPort2},
    {.top = 56,  .label = 16, .edit = F::LSerialPort3},
    {.top = 80,  .label = 33, .edit = F::LSerialPort4},
};
inline constexpr Row kRzPanel7Rows[] = {
    {.top = 8,   .label = 7,  .edit = F::LTVCard},
    {.top = 32,  .label = 11, .edit = F::LRadioCard},
    {.top = 56,  .label = 13, .edit = F::LNetworkCard},
};
inline constexpr Row kRzPanel13Rows[] = {
    {.top = 8,   .label = 34, .edit = F::LParPort1},
    {.top = 32,  .label = 35, .edit = F::LParPort2},
    {.top = 56,  .label = 36, .edit = F::LParPort3},
};
// The hard drive panel: the drive and its two capacity lines, the separator
// RzPanel4, then the geometry of drive 1.
inline constexpr Row kRzPanel11Rows[] = {
    {.top = 8,   .label = 26, .edit = F::LHardDrive,   .captionAt = CaptionAt::OneBelow},
    {.top = 32,               .edit = F::LHD1},
    {.top = 56,               .edit = F::LHD2},
    {.top = 88,  .label = 27, .edit = F::LHDType,      .captionAt = CaptionAt::OneBelow},
    {.top = 112, .label = 28, .edit = F::LCyl,         .captionAt = CaptionAt::OneBelow},
    {.top = 136, .label = 29, .edit = F::LHD,          .captionAt = CaptionAt::OneBelow},
    {.top = 160, .label = 30, .edit = F::LPre,         .captionAt = CaptionAt::OneBelow},
    {.top = 184, .label = 31, .edit = F::LLZ,          .captionAt = CaptionAt::OneBelow},
    {.top = 208, .label = 32, .edit = F::LSec,         .captionAt = CaptionAt::OneBelow},
};
inline constexpr Row kRzPanel5Rows[] = {
    {.top = 8,   .label = 1,  .edit = F::LFloppy1,     .captionAt = CaptionAt::OneBelow},
    {.top = 32,  .label = 46, .edit = F::LFloppy2},
};
inline constexpr Row kRzPanel8Rows[] = {
    {.top = 8,   .label = 2,  .edit = F::LCDRom1},
    {.top = 32,  .label = 47, .edit = F::LCDRom2},
};
inline constexpr Row kRzPanel9Rows[] = {
    {.top = 8,   .label = 3,  .edit = F::LZip1},
    {.top = 32,  .label = 48, .edit = F::LZip2},
};

// In tab order.
inline constexpr std::array<GroupPanel, kPanelCount> kGroupPanels = {{
    {.id = Panel::Identity,      .panel = 1,  .left = kLeftColumn,  .top = 8,   .height = 161,
     .divider = 1,  .dividerX = 104, .dividerWidth = 8, .rows = kRzPanel1Rows},
    {.id = Panel::Processor,     .panel = 2,  .left = kRightColumn, .top = 8,   .height = 161,
     .divider = 13, .dividerX = 104, .dividerWidth = 8, .rows = kRzPanel2Rows},
    {.id = Panel::Peripherals,   .panel = 6,  .left = kLeftColumn,  .top = 176, .height = 137,
     .divider = 12, .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel6Rows},
    {.id = Panel::Video,         .panel = 14, .left = kRightColumn, .top = 176, .height = 65,
     .divider = 8,  .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel14Rows},
    {.id = Panel::Sound,         .panel = 15, .left = kRightColumn, .top = 248, .height = 65,
     .divider = 9,  .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel15Rows},
    {.id = Panel::Modem,         .panel = 16, .left = kLeftColumn,  .top = 320, .height = 113,
     .divider = 11, .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel16Rows},
    {.id = Panel::SerialPorts,   .panel = 12, .left = kRightColumn, .top = 320, .height = 113,
     .divider = 2,  .dividerX = 103, .dividerWidth = 9, .rows = kRzPanel12Rows},
    {.id = Panel::Cards,         .panel = 7,  .left = kLeftColumn,  .top = 440, .height = 89,
     .divider = 14, .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel7Rows},
    {.id = Panel::ParallelPorts, .panel = 13, .left = kRightColumn, .top = 440, .height = 89,
     .divider = 5,  .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel13Rows},
    {.id = Panel::HardDrive,     .panel = 11, .left = kLeftColumn,  .top = 536, .height = 241,
     .divider = 15, .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel11Rows},
    {.id = Panel::Floppies,      .panel = 5,  .left = kRightColumn, .top = 536, .height = 65,
     .divider = 3,  .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel5Rows},
    {.id = Panel::CdRoms,        .panel = 8,  .left = kRightColumn, .top = 624, .height = 65,
     .divider = 4,  .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel8Rows},
    {.id = Panel::ZipDrives,     .panel = 9,  .left = kRightColumn, .top = 712, .height = 65,
     .divider = 10, .dividerX = 104, .dividerWidth = 9, .rows = kRzPanel9Rows},
}};
// clang-format on

// The separator in the hard drive panel, between the drive lines and the
// geometry: a Raize panel of the group panels' series.
struct Separator {
    int panel; // RzPanelN
    Panel in;
    Rect rect;
};
inline constexpr Separator kSeparator{
    .panel = 4,
    .in = Panel::HardDrive,
    .rect = {4, 80, 282, 5},
};

// The numbers the form's controls carry, each below these limits.
inline constexpr std::size_t kRzPanelSlots = 17; // RzPanel1 .. RzPanel16
inline constexpr std::size_t kBevelSlots = 16;   // Bevel1 .. Bevel15
inline constexpr std::size_t kLabelSlots = 49;   // Label1 .. Label48

// The checks below run once per field and once per panel, each a template over
// the field or the panel: a static_assert's message can only be a fixed text, so
// the message says what is wrong and the compiler's instantiation note names
// where ("in instantiation of ... rowIsSound<vandrelle::Field::LModemPort>", or
// "required from ... panelIsSound<vandrelle::Panel::Modem>").
namespace check {

// Where a field's row stands: how many rows show it, in which panel the last of
// them is, and how many rows of the tables come before it.
struct Found {
    int rows = 0;
    const GroupPanel* panel = nullptr;
    const Row* row = nullptr;
    std::size_t order = 0;
};

constexpr Found rowOf(Field field) {
    Found found;
    std::size_t order = 0;
    for (const auto& panel : kGroupPanels)
        for (const auto& row : panel.rows) {
            if (row.edit == field)
                found = {found.rows + 1, &panel, &row, order};
            ++order;
        }
    return found;
}

constexpr bool inSlots(int number, std::size_t limit) {
    return number > 0 && static_cast<std::size_t>(number) < limit;
}

constexpr int rowsCaptionedBy(int label) {
    int rows = 0;
    for (const auto& panel : kGroupPanels)
        for (const auto& row : panel.rows)
            rows += row.label == label ? 1 : 0;
    return rows;
}

constexpr int panelsNumbered(int number) {
    int panels = kSeparator.panel == number ? 1 : 0;
    for (const auto& panel : kGroupPanels)
        panels += panel.panel == number ? 1 : 0;
    return panels;
}

constexpr int dividersNumbered(int number) {
    int dividers = 0;
    for (const auto& panel : kGroupPanels)
        dividers += panel.divider == number ? 1 : 0;
    return dividers;
}

template <Field F> constexpr bool rowIsSound() {
    constexpr Found found = rowOf(F);
    static_assert(found.rows == 1, "every field has exactly one row in the group panels");
    constexpr const Row& row = *found.row;
    constexpr const GroupPanel& panel = *found.panel;
    static_assert(panel.id == fieldRow(F).panel,
                  "the row stands in the panel the field table gives its field");
    static_assert(found.order == field_table::kRowOf[index(F)],
                  "the rows stand in the order of the field table");
    static_assert((row.label != 0) == !captionOf(F).empty(),
                  "a row has a caption exactly when its field has one");
    static_assert(row.label == 0 ||
                      (inSlots(row.label, kLabelSlots) && rowsCaptionedBy(row.label) == 1),
                  "the caption's LabelN is below kLabelSlots and no other row's");
    static_assert(row.top >= 0 && row.top + kEditHeight <= panel.height - kDividerTop,
                  "the row fits inside its panel, above the divider's end");
    return true;
}

template <Panel P> constexpr bool panelIsSound() {
    constexpr const GroupPanel& panel = kGroupPanels[static_cast<std::size_t>(P)];
    static_assert(panel.id == P, "the panels stand in tab order");
    static_assert(inSlots(panel.panel, kRzPanelSlots) && panelsNumbered(panel.panel) == 1,
                  "the panel's RzPanelN is below kRzPanelSlots and no other panel's");
    static_assert(inSlots(panel.divider, kBevelSlots) && dividersNumbered(panel.divider) == 1,
                  "the divider's BevelN is below kBevelSlots and no other divider's");
    static_assert(panel.dividerX > kCaptionX && panel.dividerWidth > 0 &&
                      panel.dividerX + panel.dividerWidth < kPanelWidth,
                  "the divider stands inside its panel, right of the captions' start");
    return true;
}

template <std::size_t... I> constexpr bool everyRowIsSound(std::index_sequence<I...>) {
    return (rowIsSound<static_cast<Field>(I)>() && ...);
}

template <std::size_t... I> constexpr bool everyPanelIsSound(std::index_sequence<I...>) {
    return (panelIsSound<static_cast<Panel>(I)>() && ...);
}

} // namespace check

static_assert(check::everyRowIsSound(std::make_index_sequence<kFieldCount>()),
              "each field's row is checked on its own above");
static_assert(check::everyPanelIsSound(std::make_index_sequence<kPanelCount>()),
              "each panel is checked on its own above");
static_assert(check::inSlots(kSeparator.panel, kRzPanelSlots) &&
                  check::panelsNumbered(kSeparator.panel) == 1,
              "the separator's RzPanelN is below kRzPanelSlots and no other panel's");
// The highest slot of each series is taken, so no slot is wasted.
static_assert(check::panelsNumbered(kRzPanelSlots - 1) == 1, "RzPanel16, the last panel, is taken");
static_assert(check::dividersNumbered(kBevelSlots - 1) == 1, "Bevel15, the last divider, is taken");
static_assert(check::rowsCaptionedBy(kLabelSlots - 1) == 1, "Label48, the last caption, is taken");

} // namespace vandrelle::layout
