// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/bevelpanel.h"

#include "toolkit/colors.h"

#include <QPainter>

namespace vandrelle {

// Paints a panel as nested layers and reports the area left inside them. paintEvent and alignRect
// take off frame lines, outer bevel, border and inner bevel in the same order, so a change to one
// must be made in the other or children will cover the frame. Setters that affect the geometry go
// through changed().
BevelPanel::BevelPanel(QWidget* parent) : FramedPanel(parent), color_(classic::buttonFace()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BevelPanel::setBevelOuter(Bevel bevel) {
    outer_ = bevel;
    changed();
}

void BevelPanel::setBevelInner(Bevel bevel) {
    inner_ = bevel;
    changed();
}

void BevelPanel::setBorderWidth(int width) {
    if (width < 0) {
        return;
    }
    borderWidth_ = width;
    changed();
}

void BevelPanel::setBorderSides(BorderSides sides) {
    borderSides_ = sides & AllSides;
    changed();
}

void BevelPanel::setBevelSides(BorderSides sides) {
    bevelSides_ = sides & AllSides;
    changed();
}

// The colour moves no edge, so a repaint is enough and no alignRectChanged is sent.
void BevelPanel::setColor(const QColor& color) {
    color_ = color;
    update();
}

// A 100 by 50 panel without frame lines, with both bevels on all sides and a border of 2, shrinks
// to 98 by 48, 94 by 44 and then 92 by 42 before clientArea.
QRect BevelPanel::alignRect() const {
    QRect r = insideEdges(rect(), 1, borderSides_);
    r = insideBevel(r, outer_, bevelSides_);
    r = insideEdges(r, borderWidth_);
    return clientArea(insideBevel(r, inner_, bevelSides_));
}

void BevelPanel::changed() {
    update();
    emit alignRectChanged();
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole widget must be filled, as WA_OpaquePaintEvent stops Qt from clearing it first.
    p.fillRect(rect(), color_);
    QRect r = rect();
    if (borderSides_) {
        // Filled pixel rows rather than lines, so a scaled screen widens each evenly.
        const QColor frame = classic::windowFrame();
        if (borderSides_ & SideLeft) {
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), frame);
        }
        if (borderSides_ & SideTop) {
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), frame);
        }
        if (borderSides_ & SideRight) {
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), frame);
        }
        if (borderSides_ & SideBottom) {
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), frame);
        }
        r = insideEdges(r, 1, borderSides_);
    }
    drawBevel(p, r, outer_, bevelSides_);
    r = insideBevel(r, outer_, bevelSides_);
    r = insideEdges(r, borderWidth_);
    drawBevel(p, r, inner_, bevelSides_);
}

} // namespace vandrelle
