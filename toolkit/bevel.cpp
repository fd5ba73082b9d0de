// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/bevel.h"

#include "toolkit/colors.h"

#include <QPainter>

namespace vandrelle {

void drawBevel(QPainter& painter, QRect rect, Bevel bevel, BorderSides sides) {
    if (bevel == Bevel::None || rect.isEmpty()) {
        return;
    }
    const QColor topLeft =
        bevel == Bevel::Raised ? classic::buttonHighlight() : classic::buttonShadow();
    const QColor bottomRight =
        bevel == Bevel::Raised ? classic::buttonShadow() : classic::buttonHighlight();
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.right();
    const int b = rect.bottom();
    // Bottom and right first, so the top/left colour wins the bottom-left corner and the
    // bottom/right colour then takes the top-right corner back.
    if (sides & SideBottom) {
        painter.fillRect(QRect(l, b, r - l + 1, 1), bottomRight);
    }
    if (sides & SideLeft) {
        painter.fillRect(QRect(l, t, 1, b - t + 1), topLeft);
    }
    if (sides & SideTop) {
        painter.fillRect(QRect(l, t, r - l + 1, 1), topLeft);
    }
    if (sides & SideRight) {
        painter.fillRect(QRect(r, t, 1, b - t + 1), bottomRight);
    }
}

QRect insideEdges(QRect rect, int width, BorderSides sides) {
    return rect.adjusted((sides & SideLeft) ? width : 0, (sides & SideTop) ? width : 0,
                         (sides & SideRight) ? -width : 0, (sides & SideBottom) ? -width : 0);
}

QRect insideBevel(QRect rect, Bevel bevel, BorderSides sides) {
    return bevel == Bevel::None ? rect : insideEdges(rect, 1, sides);
}

} // namespace vandrelle
