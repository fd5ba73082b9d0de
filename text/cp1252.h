// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Display texts hold code page 1252 bytes; this is the one place where they
// become Unicode (UTF-8). The five bytes the code page leaves undefined (81h,
// 8Dh, 8Fh, 90h, 9Dh) map to the C1 code points of the same value.

#include <string>
#include <string_view>

namespace vandrelle {

[[nodiscard]] char32_t cp1252ToCodePoint(unsigned char byte);
[[nodiscard]] std::string cp1252ToUtf8(std::string_view text);

// Appends one code point (below U+110000) as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace vandrelle
