// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

class QApplication;
class QPalette;

namespace vandrelle {

// The grey classic palette: button face (192, 192, 192), white highlights, dark grey
// shadows, black text, navy selection.
[[nodiscard]] QPalette classicPalette();

// Gives the application a crisp classic look: the square, bevelled "Windows" style
// (Fusion where that is not built in) and the classic palette. Call once, after the
// application object exists.
void applyClassicLook(QApplication& app);

// The windows are drawn pixel for pixel, so the desktop's scale may enlarge them by
// whole numbers only: once below twice the standard 96 pixels per inch, twice from
// 192 up, and so on. Fonts are set in pixels and follow the same factor as the
// geometry and the bitmaps, which are enlarged by whole pixels. Factors the user
// sets for Qt (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) are taken down to whole
// numbers the same way, never below 1.
//
// Must be called before the application object is created.
void prepareWholeScaling();

// One factor taken down to a whole number, at least 1 ("1.5" gives "1", "2.25"
// gives "2"); what is not a number is left as it stands.
[[nodiscard]] QByteArray wholeScaleFactor(const QByteArray& factor);

// QT_SCREEN_SCALE_FACTORS with every factor taken down so: "1.25;2.5" gives "1;2",
// "eDP-1=1.75;HDMI-1=2" gives "eDP-1=1;HDMI-1=2".
[[nodiscard]] QByteArray wholeScreenScaleFactors(const QByteArray& factors);

} // namespace vandrelle
