// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Text that came from outside (record bytes, paths, reasons) on its way to a
// terminal: nothing in it can drive the terminal or change how the rest of the
// line reads, and two different texts never show alike. A character that could
// (a control, or a format character or separator of Unicode, such as U+202E
// RIGHT-TO-LEFT OVERRIDE or U+2028 LINE SEPARATOR) shows as \u{202e}, its code
// point in lower-case hex; a byte that is not part of valid UTF-8 as \xNN; the
// backslash itself as \\.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vandrelle {

// Display text (code page 1252) for a terminal, as UTF-8.
void appendTerminalText(std::string& out, std::string_view cp1252);

// A path or other byte string for a terminal: valid UTF-8 passes but for the
// escaped characters; every other byte shows as \xNN.
void appendTerminalBytes(std::string& out, std::string_view bytes);
[[nodiscard]] std::string terminalBytes(std::string_view bytes);

// Whether a character is shown escaped: the code points of the Unicode general
// categories Cc (C0 controls, DEL, C1 controls), Cf, Zl and Zp.
[[nodiscard]] bool isEscapedCharacter(char32_t cp);

// `value` in lower-case hex, with leading zeros to at least `digits` digits.
void appendHex(std::string& out, char32_t value, int digits);

// One step of UTF-8 decoding: the code point and its length, or nothing for
// a byte that starts no valid sequence (overlong forms and surrogates too).
struct Utf8Step {
    char32_t cp;
    std::size_t length;
};
[[nodiscard]] std::optional<Utf8Step> decodeUtf8(std::string_view s, std::size_t i);

} // namespace vandrelle
