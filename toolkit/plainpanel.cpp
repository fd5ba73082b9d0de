// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/plainpanel.h"

#include "toolkit/colors.h"

#include <QPainter>

namespace vandrelle {

PlainPanel::PlainPanel(QWidget* parent) : FramedPanel(parent), m_color(classic::buttonFace()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlainPanel::setBevelOuter(Bevel bevel) {
    m_outer = bevel;
    update();
    emit alignRectChanged();
}

void PlainPanel::setColor(const QColor& color) {
    m_color = color;
    update();
}

QRect PlainPanel::alignRect() const {
    return clientArea(insideBevel(rect(), m_outer));
}

void PlainPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_color);
    drawBevel(p, rect(), m_outer);
}

} // namespace vandrelle
