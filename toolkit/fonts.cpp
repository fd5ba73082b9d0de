// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/fonts.h"

namespace vandrelle {

// Looks a requested family up in a small fixed table and builds pixel-sized fonts from the result.
// pixelFont() resolves the name itself, so callers may pass classic names directly.
QString resolveFamily(const QString& family) {
    struct Substitute {
        const char* classic;
        const char* installed;
    };
    static constexpr Substitute substitutes[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"System", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    // The whole name has to match, in any letter case: "arial" gives Liberation Sans, while "Arial
    // Black" is returned unchanged.
    for (const auto& s : substitutes) {
        if (family.compare(QLatin1String(s.classic), Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(s.installed);
        }
    }
    return family;
}

QFont pixelFont(const QString& family, int pixelHeight, bool bold, bool italic) {
    QFont font(resolveFamily(family));
    font.setStyleHint(family.contains(QLatin1String("Times"), Qt::CaseInsensitive)
                          ? QFont::Serif
                          : QFont::SansSerif);
    // Qt refuses a pixel size of zero or less, so 0 or -5 becomes 1.
    font.setPixelSize(pixelHeight > 0 ? pixelHeight : 1);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace vandrelle
