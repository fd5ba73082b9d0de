// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/cp1252.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vandrelle {
namespace {

// Checks how single Windows-1252 bytes become Unicode code points and how strings of them become
// UTF-8. Fixed rows and a uniqueness count pin down the byte mapping; the round trip over bytes 1
// to 255 then decodes the UTF-8 by hand and compares it with that same mapping, so it shows that
// the two functions agree, not that the mapping is right.
TEST(Cp1252, MapsTheMarksAndLettersOf80To9F) {
    const std::pair<unsigned char, char32_t> rows[] = {
        {0x00, 0x0000}, {0x1B, 0x001B}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC},
        {0x82, 0x201A}, {0x8A, 0x0160}, {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018},
        {0x96, 0x2013}, {0x99, 0x2122}, {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xAB, 0x00AB}, {0xBD, 0x00BD}, {0xFF, 0x00FF},
    };
    for (const auto& [byte, cp] : rows)
        EXPECT_EQ(cp1252ToCodePoint(byte), cp) << std::hex << int(byte);
}

TEST(Cp1252, UndefinedBytesKeepTheirC1Value) {
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(cp1252ToCodePoint(b), char32_t{b}) << std::hex << int(b);
}

TEST(Cp1252, EveryByteHasItsOwnCodePoint) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b)
        seen.insert(cp1252ToCodePoint(static_cast<unsigned char>(b)));
    // Two bytes sharing a code point would leave the set short of 256.
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Cp1252, Utf8OfKnownTexts) {
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"ABC", "ABC"},
        {"3\xBD", "3\xC2\xBD"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x81", "\xC2\x81"},
        {"\x9D\xFF", "\xC2\x9D\xC3\xBF"},
        {"\x99", "\xE2\x84\xA2"},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(cp1252ToUtf8(in), out);
}

// Decodes one UTF-8 sequence; the conversion must give well-formed,
// shortest-form sequences of the table's code point for each byte.
char32_t decodeOne(const std::string& s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        EXPECT_EQ(s.size(), 1u);
        return b0;
    }
    // A continuation byte or a four-byte lead gives 0, which the size check then refuses.
    const std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 0;
    EXPECT_EQ(s.size(), len);
    char32_t cp = b0 & (len == 2 ? 0x1F : 0x0F);
    for (std::size_t i = 1; i < s.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(s[i]) & 0xC0, 0x80);
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    // A smaller value would have fitted a shorter sequence: C1 81 decodes to 0x41 and fails here.
    EXPECT_GE(cp, len == 2 ? 0x80u : 0x800u);
    return cp;
}

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(decodeOne(cp1252ToUtf8(one)), cp1252ToCodePoint(static_cast<unsigned char>(b)))
            << std::hex << b;
    }
}

} // namespace
} // namespace vandrelle
