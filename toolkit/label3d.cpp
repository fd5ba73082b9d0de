// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/label3d.h"

#include "toolkit/accessible.h"
#include "toolkit/colors.h"

#include <QAccessible>
#include <QPainter>

namespace vandrelle {

Label3D::Label3D(QWidget* parent) : QWidget(parent) {
    installToolkitAccessibility();
}

Label3D::Label3D(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    installToolkitAccessibility();
}

void Label3D::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    update();
    // The caption is the label's name to a screen reader.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void Label3D::setTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void Label3D::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void Label3D::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) {
        return;
    }
    QPainter p(this);
    p.setFont(font());
    const int flags = int(m_alignment) | Qt::AlignTop | Qt::TextSingleLine;
    const QRect box = rect();
    p.setPen(classic::buttonHighlight());
    p.drawText(box.translated(1, 1), flags, m_text);
    p.setPen(classic::buttonShadow());
    p.drawText(box.translated(-1, -1), flags, m_text);
    p.setPen(m_textColor);
    p.drawText(box, flags, m_text);
}

} // namespace vandrelle
