// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QWidget>

namespace vandrelle {

// What the panels have in common for the children that fill them: alignRect(), the
// area inside the panel's frame, and a signal when a frame setting moves it.
class FramedPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    [[nodiscard]] virtual QRect alignRect() const = 0;

signals:
    // The frame settings changed, so alignRect() may have; resizing the panel is told
    // by its resize event as usual.
    void alignRectChanged();

protected:
    // The area left inside the frame; a frame wider than the panel leaves an empty area
    // at its top left.
    [[nodiscard]] static QRect clientArea(QRect inside) {
        return inside.isValid() ? inside : QRect(inside.topLeft(), QSize(0, 0));
    }
};

} // namespace vandrelle
