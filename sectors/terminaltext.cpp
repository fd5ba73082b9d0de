// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "terminaltext.h"

#include "cp1252.h"

namespace vandrelle {

namespace {

// Makes outside text printable by turning control characters into visible escapes. Code page 1252
// text is mapped to code points one byte at a time, while other byte strings go through
// decodeUtf8, which yields a whole sequence or nothing. Both paths ask isControl what to escape
// and append to the caller's string, leaving what it already holds.
void appendEscapedHex(std::string& out, unsigned value) {
    out += "\\x";
    appendEscapeDigits(out, value);
}

} // namespace

// Only the low eight bits are written; the callers here pass a single byte or a control's code
// point, at most 0x9F, so nothing is lost.
void appendEscapeDigits(std::string& out, unsigned value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.push_back(kDigits[(value >> 4) & 0xF]);
    out.push_back(kDigits[value & 0xF]);
}

// The index must lie inside the string, as the lead byte is read without a check.
std::optional<Utf8Step> decodeUtf8(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return Utf8Step{b0, 1};
    // Lead byte pattern, its payload bits, the length, and the least code
    // point of that length (anything smaller is an overlong form).
    struct Lead {
        unsigned mask, bits;
        std::size_t length;
        char32_t min;
    };
    static constexpr Lead kLeads[] = {
        {0xE0, 0xC0, 2, 0x80},
        {0xF0, 0xE0, 3, 0x800},
        {0xF8, 0xF0, 4, 0x10000},
    };
    const Lead* lead = nullptr;
    for (const Lead& l : kLeads) {
        // The patterns exclude one another, so at most one row matches; a stray continuation byte
        // (0x80 to 0xBF) matches none.
        if ((b0 & l.mask) == l.bits)
            lead = &l;
    }
    if (lead == nullptr)
        return std::nullopt;
    const std::size_t len = lead->length;
    const char32_t min = lead->min;
    // Keeps the lead's payload bits, and each later byte adds six: E2 82 AC gives 0x2, 0x82, then
    // 0x20AC.
    char32_t cp = b0 & (~lead->mask & 0xFF);
    if (i + len > s.size())
        return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    return Utf8Step{cp, len};
}

void appendTerminalText(std::string& out, std::string_view cp1252) {
    for (char c : cp1252) {
        const char32_t cp = cp1252ToCodePoint(static_cast<unsigned char>(c));
        if (isControl(cp))
            appendEscapedHex(out, cp);
        else
            appendUtf8(out, cp);
    }
}

void appendTerminalBytes(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto d = decodeUtf8(bytes, i);
        if (!d) {
            // Only the one byte is consumed, so decoding resumes right after it: E2 41 comes out
            // as \xe2A.
            appendEscapedHex(out, static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        if (isControl(d->cp)) {
            // A C1 control is shown by its code point, like the display texts.
            appendEscapedHex(out, d->cp);
        } else {
            out.append(bytes.substr(i, d->length));
        }
        i += d->length;
    }
}

std::string terminalBytes(std::string_view bytes) {
    std::string out;
    appendTerminalBytes(out, bytes);
    return out;
}

} // namespace vandrelle
