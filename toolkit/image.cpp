// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/image.h"

#include "toolkit/accessible.h"

#include <QMouseEvent>
#include <QPainter>

namespace vandrelle {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    installToolkitAccessibility();
    resize(105, 105);
}

void TImage::SetPicture(const QPixmap& picture) {
    m_picture = picture;
    m_stretched = QPixmap();
    fitPicture();
    update();
    emit pictureChanged();
}

void TImage::SetAutoSize(bool on) {
    m_autoSize = on;
    fitPicture();
}

void TImage::SetCenter(bool on) {
    m_center = on;
    update();
}

void TImage::SetStretch(bool on) {
    m_stretch = on;
    update();
}

void TImage::fitPicture() {
    if (m_autoSize && !m_picture.isNull()) {
        resize(m_picture.deviceIndependentSize().toSize());
    }
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    // Pixel for pixel: a stretched picture repeats or drops whole pixels, as on the
    // classic desktop, and a scaled screen enlarges the result by whole pixels too.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_stretch) {
        if (m_stretched.isNull() || m_stretched.size() != size()) {
            m_stretched = m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            m_stretched.setDevicePixelRatio(1.0);
        }
        painter.drawPixmap(0, 0, m_stretched);
        return;
    }
    const QSize size = m_picture.deviceIndependentSize().toSize();
    const QPoint at = m_center
                          ? QPoint((width() - size.width()) / 2, (height() - size.height()) / 2)
                          : QPoint(0, 0);
    painter.drawPixmap(at, m_picture);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

} // namespace vandrelle
