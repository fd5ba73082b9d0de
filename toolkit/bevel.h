// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>

class QPainter;

namespace vandrelle {

enum class Bevel { None, Lowered, Raised };

enum BorderSide { SideLeft = 1, SideTop = 2, SideRight = 4, SideBottom = 8 };
using BorderSides = int;
inline constexpr BorderSides AllSides = SideLeft | SideTop | SideRight | SideBottom;

// Draws a one-pixel bevel along the edges of `rect` on the given sides: raised is lit
// from the top left (white top and left, dark grey bottom and right), lowered the other
// way round. The top-right corner takes the bottom/right colour and the bottom-left
// corner the top/left colour, as the classic frames do. Bevel::None draws nothing.
void drawBevel(QPainter& painter, QRect rect, Bevel bevel, BorderSides sides = AllSides);

// `rect` less `width` pixels on each of the given sides.
[[nodiscard]] QRect insideEdges(QRect rect, int width, BorderSides sides = AllSides);

// `rect` less one pixel on each of the given sides (nothing for Bevel::None): the area
// left inside a bevel.
[[nodiscard]] QRect insideBevel(QRect rect, Bevel bevel, BorderSides sides = AllSides);

} // namespace vandrelle
