// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

// The colour a widget is rendered over: a pixel still in it is one the widget left
// unpainted.
inline constexpr QRgb kBehind = qRgb(255, 0, 255);

// The widget rendered on its own into an image first filled with kBehind.
inline QImage renderOver(QWidget& w) {
    QImage out(w.size(), QImage::Format_RGB32);
    out.fill(kBehind);
    w.render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
    return out;
}
