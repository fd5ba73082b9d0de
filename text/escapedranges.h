// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Made by make_escaped_ranges.py from the Unicode Character Database 15.0.0
// (DerivedGeneralCategory.txt); run it again rather than edit this file.

#pragma once

#include <array>

namespace vandrelle {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

inline constexpr const char* kEscapedRangesUnicodeVersion = "15.0.0";

// The code points of the general categories Cc, Cf, Zl, Zp, in order.
inline constexpr std::array<CodePointRange, 23> kEscapedRanges{{
    {0x0000, 0x001F},   // Cc
    {0x007F, 0x009F},   // Cc
    {0x00AD, 0x00AD},   // Cf
    {0x0600, 0x0605},   // Cf
    {0x061C, 0x061C},   // Cf
    {0x06DD, 0x06DD},   // Cf
    {0x070F, 0x070F},   // Cf
    {0x0890, 0x0891},   // Cf
    {0x08E2, 0x08E2},   // Cf
    {0x180E, 0x180E},   // Cf
    {0x200B, 0x200F},   // Cf
    {0x2028, 0x202E},   // Zl, Zp, Cf
    {0x2060, 0x2064},   // Cf
    {0x2066, 0x206F},   // Cf
    {0xFEFF, 0xFEFF},   // Cf
    {0xFFF9, 0xFFFB},   // Cf
    {0x110BD, 0x110BD}, // Cf
    {0x110CD, 0x110CD}, // Cf
    {0x13430, 0x1343F}, // Cf
    {0x1BCA0, 0x1BCA3}, // Cf
    {0x1D173, 0x1D17A}, // Cf
    {0xE0001, 0xE0001}, // Cf
    {0xE0020, 0xE007F}, // Cf
}};

} // namespace vandrelle
