// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QBasicTimer>
#include <QLineEdit>

namespace vandrelle {

// The read-only edit box: it takes the focus, shows a blinking caret that the arrow,
// Home and End keys move, and its text can be selected and copied, but nothing typed,
// pasted, cut or dropped changes it. White inside a classic two-pixel sunken frame. A text
// too long for the box shows whole in the box's tooltip.
class ReadOnlyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ReadOnlyEdit(QWidget* parent = nullptr);

    // The tooltip the box shows: the whole text when the box would have to scroll it to
    // show its end, and else none (empty). The text comes from outside: it is shown
    // character for character, never read as markup.
    [[nodiscard]] QString overflowToolTip() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restartCaret();
    // The one-pixel column the caret takes, between the frame's rings.
    [[nodiscard]] QRect caretRect() const;

    QBasicTimer blink_;
    bool caretOn_ = false;
};

} // namespace vandrelle
