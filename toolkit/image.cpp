// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/image.h"

#include "toolkit/accessible.h"

#include <QMouseEvent>
#include <QPainter>

namespace vandrelle {

Image::Image(QWidget* parent) : QWidget(parent) {
    installToolkitAccessibility();
    resize(105, 105);
}

void Image::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    stretched_ = QPixmap();
    fitPicture();
    update();
    emit pictureChanged();
}

void Image::SetAutoSize(bool on) {
    autoSize_ = on;
    fitPicture();
}

void Image::SetCenter(bool on) {
    center_ = on;
    update();
}

void Image::SetStretch(bool on) {
    stretch_ = on;
    update();
}

void Image::fitPicture() {
    if (autoSize_ && !picture_.isNull()) {
        resize(picture_.deviceIndependentSize().toSize());
    }
}

void Image::paintEvent(QPaintEvent* /*event*/) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    // Pixel for pixel: a stretched picture repeats or drops whole pixels, as on the
    // classic desktop, and a scaled screen enlarges the result by whole pixels too.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (stretch_) {
        if (stretched_.isNull() || stretched_.size() != size()) {
            stretched_ = picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            stretched_.setDevicePixelRatio(1.0);
        }
        painter.drawPixmap(0, 0, stretched_);
        return;
    }
    const QSize size = picture_.deviceIndependentSize().toSize();
    const QPoint at = center_ ? QPoint((width() - size.width()) / 2, (height() - size.height()) / 2)
                              : QPoint(0, 0);
    painter.drawPixmap(at, picture_);
}

void Image::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

} // namespace vandrelle
