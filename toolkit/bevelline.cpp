// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/bevelline.h"

#include "toolkit/colors.h"

#include <QPainter>

namespace vandrelle {

// Paints a divider from two one-pixel columns whose colours swap with the style; setStyle stores
// the style and schedules the repaint that shows it.
BevelLine::BevelLine(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BevelLine::setStyle(Bevel bevel) {
    style_ = bevel;
    update();
}

void BevelLine::paintEvent(QPaintEvent*) {
    // Painting nothing leaves whatever lies behind the widget visible in both columns.
    if (style_ == Bevel::None) {
        return;
    }
    QPainter p(this);
    const bool raised = style_ == Bevel::Raised;
    p.fillRect(QRect(0, 0, 1, height()),
               raised ? classic::buttonHighlight() : classic::buttonShadow());
    p.fillRect(QRect(1, 0, 1, height()),
               raised ? classic::buttonShadow() : classic::buttonHighlight());
}

} // namespace vandrelle
