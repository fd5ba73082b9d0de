// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "terminaltext.h"

#include "cp1252.h"
#include "escapedranges.h"

#include <algorithm>
#include <iterator>

namespace vandrelle {

namespace {

// Turns code page 1252 text and raw byte strings into terminal output along two paths.
// appendTerminalText maps each byte to a code point and hands it to appendShownCharacter.
// appendTerminalBytes steps through its input with decodeUtf8, copies sequences that need no
// escape as they are, sends the others to appendShownCharacter, and uses appendEscapedByte where
// decoding fails. Output is appended, so what the caller's string already holds stays.
void appendEscapedByte(std::string& out, unsigned char byte) {
    out += "\\x";
    appendHex(out, byte, 2);
}

// One shown character: escaped by its code point, the backslash doubled, the rest as
// UTF-8.
void appendShownCharacter(std::string& out, char32_t cp) {
    if (cp == '\\') {
        out += "\\\\";
    } else if (isEscapedCharacter(cp)) {
        out += "\\u{";
        appendHex(out, cp, 1);
        out += '}';
    } else {
        appendUtf8(out, cp);
    }
}

} // namespace

// Starts at the highest of eight hex digits and skips zeros until `digits` are left: 0Ah with two
// digits gives 0a, 202Eh with one gives 202e.
void appendHex(std::string& out, char32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    int shift = 28;
    while (shift >= 4 * digits && (value >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        out.push_back(kDigits[(value >> shift) & 0xF]);
}

// Finds the first range that starts after cp; only the range before it can hold cp, which relies
// on the table being sorted without overlaps.
bool isEscapedCharacter(char32_t cp) {
    const auto after =
        std::upper_bound(kEscapedRanges.begin(), kEscapedRanges.end(), cp,
                         [](char32_t c, const CodePointRange& r) { return c < r.first; });
    return after != kEscapedRanges.begin() && cp <= std::prev(after)->last;
}

// Needs i < s.size(), since the lead byte is read unchecked. For E2 80 AE the lead leaves 2, the
// next byte makes it 80h and the last 202Eh.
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
        if ((b0 & l.mask) == l.bits)
            lead = &l;
    }
    if (lead == nullptr)
        return std::nullopt;
    const std::size_t len = lead->length;
    const char32_t min = lead->min;
    char32_t cp = b0 & (~lead->mask & 0xFF);
    // Tested before the loop, so a sequence cut off by the end of the string is never read past
    // it.
    if (i + len > s.size())
        return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 AF decodes to 2Fh, below the two-byte minimum of 80h, and is refused here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    return Utf8Step{cp, len};
}

void appendTerminalText(std::string& out, std::string_view cp1252) {
    for (char c : cp1252)
        appendShownCharacter(out, cp1252ToCodePoint(static_cast<unsigned char>(c)));
}

void appendTerminalBytes(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto d = decodeUtf8(bytes, i);
        if (!d) {
            appendEscapedByte(out, static_cast<unsigned char>(bytes[i]));
            // Only one byte is passed over, so a valid character right after a bad byte still
            // decodes.
            ++i;
            continue;
        }
        if (d->cp == '\\' || isEscapedCharacter(d->cp))
            appendShownCharacter(out, d->cp);
        else
            out.append(bytes.substr(i, d->length));
        i += d->length;
    }
}

std::string terminalBytes(std::string_view bytes) {
    std::string out;
    appendTerminalBytes(out, bytes);
    return out;
}

} // namespace vandrelle
