// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/readonlyedit.h"

#include "toolkit/colors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace vandrelle {

namespace {

// The line edit's own gap between its text margins and the text, on either side.
constexpr int kLineEditGap = 2;

} // namespace

ReadOnlyEdit::ReadOnlyEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFrame(false);
    setTextMargins(2, 2, 2, 2);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, classic::buttonHighlight());
    setPalette(pal);
}

QString ReadOnlyEdit::overflowToolTip() const {
    // The room the line edit lays its text out in; it scrolls a text that needs more
    // than that, its caret's pixel included.
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                               .marginsRemoved(textMargins());
    const int room = contents.width() - 2 * kLineEditGap;
    const int needed = qRound(QFontMetricsF(font()).horizontalAdvance(text())) + 1;
    if (needed <= room) {
        return {};
    }
    // Escaped into a paragraph that keeps every space, so that the tooltip, which takes
    // anything looking like markup as rich text, shows the characters themselves.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text().toHtmlEscaped() +
           QStringLiteral("</p>");
}

bool ReadOnlyEdit::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString tip = overflowToolTip();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this, rect());
        }
        return true;
    }
    return QLineEdit::event(event);
}

void ReadOnlyEdit::restartCaret() {
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus()) {
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
    update();
}

void ReadOnlyEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    restartCaret();
}

void ReadOnlyEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    blink_.stop();
    caretOn_ = false;
    update();
}

void ReadOnlyEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretOn_ = !caretOn_;
        // Only the caret's column: a blink repaints nothing else, twice a second for as
        // long as the window has the focus.
        update(caretRect());
        return;
    }
    QLineEdit::timerEvent(event);
}

void ReadOnlyEdit::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    // A moved caret shows at once rather than in the middle of a blink.
    if (hasFocus()) {
        restartCaret();
    }
}

QRect ReadOnlyEdit::caretRect() const {
    const QRect caret = cursorRect();
    const int top = qMax(3, caret.top());
    const int bottom = qMin(height() - 4, caret.bottom());
    return {caret.center().x(), top, 1, bottom - top + 1};
}

void ReadOnlyEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    // The caret a read-only line edit of this toolkit would otherwise hide.
    if (hasFocus() && caretOn_)
        p.fillRect(caretRect(), palette().color(QPalette::Text));
    // Classic sunken frame: dark grey over black at the top left, white over light grey
    // at the bottom right. Each ring's bottom and right lines take its corners there.
    // Filled pixel rows rather than lines, so a scaled screen widens each evenly.
    const auto ring = [&p](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    };
    ring(rect(), classic::buttonShadow(), classic::buttonHighlight());
    ring(rect().adjusted(1, 1, -1, -1), classic::darkShadow(), classic::buttonFace());
}

} // namespace vandrelle
