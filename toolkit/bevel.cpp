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

QRect insideBevel(QRect rect, Bevel bevel, BorderSides sides) {
    if (bevel == Bevel::None) {
        return rect;
    }
    return rect.adjusted((sides & SideLeft) ? 1 : 0, (sides & SideTop) ? 1 : 0,
                         (sides & SideRight) ? -1 : 0, (sides & SideBottom) ? -1 : 0);
}

} // namespace vandrelle
