// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/plainpanel.h"

#include "toolkit/colors.h"

#include <QPainter>

namespace vandrelle {

// Fills a panel and draws its bevel, both alignRect() and paintEvent() working from outer_.
PlainPanel::PlainPanel(QWidget* parent) : FramedPanel(parent), color_(classic::buttonFace()) {
    // Qt no longer clears the background, so paintEvent() must fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlainPanel::setBevelOuter(Bevel bevel) {
    outer_ = bevel;
    update();
    // Emitted once outer_ is stored, so slots calling alignRect() get the new area.
    emit alignRectChanged();
}

void PlainPanel::setColor(const QColor& color) {
    color_ = color;
    update();
}

QRect PlainPanel::alignRect() const {
    return clientArea(insideBevel(rect(), outer_));
}

void PlainPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    drawBevel(p, rect(), outer_);
}

} // namespace vandrelle
