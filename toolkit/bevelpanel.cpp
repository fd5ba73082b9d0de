// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/bevelpanel.h"

#include "toolkit/colors.h"

#include <QPainter>

namespace vandrelle {

BevelPanel::BevelPanel(QWidget* parent) : FramedPanel(parent), m_color(classic::buttonFace()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BevelPanel::setBevelOuter(Bevel bevel) {
    m_outer = bevel;
    changed();
}

void BevelPanel::setBevelInner(Bevel bevel) {
    m_inner = bevel;
    changed();
}

void BevelPanel::setBorderWidth(int width) {
    if (width < 0) {
        return;
    }
    m_borderWidth = width;
    changed();
}

void BevelPanel::setBorderSides(BorderSides sides) {
    m_borderSides = sides & AllSides;
    changed();
}

void BevelPanel::setBevelSides(BorderSides sides) {
    m_bevelSides = sides & AllSides;
    changed();
}

void BevelPanel::setColor(const QColor& color) {
    m_color = color;
    update();
}

QRect BevelPanel::alignRect() const {
    QRect r = insideEdges(rect(), 1, m_borderSides);
    r = insideBevel(r, m_outer, m_bevelSides);
    r = insideEdges(r, m_borderWidth);
    return clientArea(insideBevel(r, m_inner, m_bevelSides));
}

void BevelPanel::changed() {
    update();
    emit alignRectChanged();
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_color);
    QRect r = rect();
    if (m_borderSides) {
        // Filled pixel rows rather than lines, so a scaled screen widens each evenly.
        const QColor frame = classic::windowFrame();
        if (m_borderSides & SideLeft) {
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), frame);
        }
        if (m_borderSides & SideTop) {
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), frame);
        }
        if (m_borderSides & SideRight) {
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), frame);
        }
        if (m_borderSides & SideBottom) {
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), frame);
        }
        r = insideEdges(r, 1, m_borderSides);
    }
    drawBevel(p, r, m_outer, m_bevelSides);
    r = insideBevel(r, m_outer, m_bevelSides);
    r = insideEdges(r, m_borderWidth);
    drawBevel(p, r, m_inner, m_bevelSides);
}

} // namespace vandrelle
