// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/label3d.h"

#include "toolkit/accessible.h"
#include "toolkit/colors.h"

#include <QAccessible>
#include <QPainter>

namespace vandrelle {

// Paints one line of text three times, slightly shifted, for a recessed look. The setters store
// their value and schedule a repaint, and paintEvent() combines it with the widget's font.
Label3D::Label3D(QWidget* parent) : QWidget(parent) {
    installToolkitAccessibility();
}

Label3D::Label3D(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    installToolkitAccessibility();
}

void Label3D::setText(const QString& text) {
    // An unchanged caption causes neither a repaint nor an accessibility event.
    if (text == text_) {
        return;
    }
    text_ = text;
    update();
    // The caption is the label's name to a screen reader.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void Label3D::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void Label3D::setAlignment(Qt::Alignment alignment) {
    // Vertical flags are dropped because paintEvent() adds AlignTop itself.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void Label3D::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) {
        return;
    }
    QPainter p(this);
    p.setFont(font());
    const int flags = int(alignment_) | Qt::AlignTop | Qt::TextSingleLine;
    const QRect box = rect();
    // Later passes cover earlier ones, so the text colour must come last to stay whole on top of
    // both edges.
    p.setPen(classic::buttonHighlight());
    p.drawText(box.translated(1, 1), flags, text_);
    p.setPen(classic::buttonShadow());
    p.drawText(box.translated(-1, -1), flags, text_);
    p.setPen(textColor_);
    p.drawText(box, flags, text_);
}

} // namespace vandrelle
