// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Text that came from outside (record bytes, paths, reasons) on its way to a
// terminal: every control shows as a visible \xNN escape, never raw.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vandrelle {

// Display text (code page 1252) for a terminal: C0 controls, DEL and the C1
// controls show as \xNN; everything else as UTF-8.
void appendTerminalText(std::string& out, std::string_view cp1252);

// A path or other byte string for a terminal: valid UTF-8 passes except the
// controls, every other byte shows as \xNN.
void appendTerminalBytes(std::string& out, std::string_view bytes);
[[nodiscard]] std::string terminalBytes(std::string_view bytes);

// C0 controls, DEL and the C1 controls.
[[nodiscard]] constexpr bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// The two lower-case hex digits of an escape.
void appendEscapeDigits(std::string& out, unsigned value);

// One step of UTF-8 decoding: the code point and its length, or nothing for
// a byte that starts no valid sequence (overlong forms and surrogates too).
struct Utf8Step {
    char32_t cp;
    std::size_t length;
};
[[nodiscard]] std::optional<Utf8Step> decodeUtf8(std::string_view s, std::size_t i);

} // namespace vandrelle
