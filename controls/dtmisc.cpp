// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Unit Dtmisc: TTiledBitmap, the tiled background control.

#include "controls/dtmisc.h"

#include "toolkit/framedpanel.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>

namespace vandrelle {

namespace {

// Rows (or columns) it takes to cover `extent` with tiles `tile` long: at least one.
int tileCount(int extent, int tile) {
    int count = extent / tile;
    if (extent % tile > 0 || count == 0) {
        ++count;
    }
    return count;
}

} // namespace

std::vector<TileCopy> TileBitmap(int width, int height, int bitmapWidth, int bitmapHeight) {
    std::vector<TileCopy> copies;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || width < 0 || height < 0) {
        return copies;
    }
    const int rows = tileCount(height, bitmapHeight);
    const int columns = tileCount(width, bitmapWidth);
    copies.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    int y = 0;
    for (int r = 1; r <= rows; ++r) {
        const int th = y + bitmapHeight <= height ? bitmapHeight : height - (r - 1) * bitmapHeight;
        int x = 0;
        for (int c = 1; c <= columns; ++c) {
            const int tw = x + bitmapWidth <= width ? bitmapWidth : width - (c - 1) * bitmapWidth;
            copies.push_back({QRect(0, 0, tw, th), QPoint(x, y)});
            x += bitmapWidth;
        }
        y += bitmapHeight;
    }
    return copies;
}

TTiledBitmap::TTiledBitmap(QWidget* parent) : QWidget(parent) {
    resize(50, 50);
    UpdateControlStyle();
}

void TTiledBitmap::SetBitmap(const QImage* bitmap) {
    FBitmap = bitmap != nullptr ? *bitmap : QImage();
    BitmapChange();
}

void TTiledBitmap::BitmapChange() {
    pixmap_ = QPixmap();
    UpdateControlStyle();
    update();
}

const QPixmap& TTiledBitmap::screenPicture() {
    // Converted when first painted, and once for all the controls that hold the same
    // picture: the backgrounds of both windows share one.
    if (pixmap_.isNull() && !FBitmap.isNull()) {
        const QString key = QStringLiteral("vandrelle-tiled-%1").arg(FBitmap.cacheKey());
        if (!QPixmapCache::find(key, &pixmap_)) {
            pixmap_ = QPixmap::fromImage(FBitmap);
            QPixmapCache::insert(key, pixmap_);
        }
    }
    return pixmap_;
}

void TTiledBitmap::UpdateControlStyle() {
    setAttribute(Qt::WA_OpaquePaintEvent, !FBitmap.isNull());
}

void TTiledBitmap::paintEvent(QPaintEvent* event) {
    const QPixmap& picture = screenPicture();
    if (picture.isNull()) {
        return;
    }
    QPainter p(this);
    // A scaled screen enlarges the tiles by whole pixels, never blurring them.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const std::vector<TileCopy> tiles =
        TileBitmap(width(), height(), picture.width(), picture.height());
    // One rectangle of the exposed area at a time: the controls lying over this one
    // leave a region of many rectangles, and a copy clipped to a region goes through
    // the painter's general blending (split over a pool of threads for a large one),
    // where a copy clipped to a rectangle is a plain copy of rows.
    for (const QRect& exposed : event->region()) {
        p.setClipRect(exposed);
        for (const TileCopy& tile : tiles) {
            if (!tile.source.isEmpty() &&
                exposed.intersects(QRect(tile.target, tile.source.size()))) {
                p.drawPixmap(tile.target, picture, tile.source);
            }
        }
    }
}

void TTiledBitmap::setAlignClient(bool on) {
    alignClient_ = on;
    if (watched_) {
        watched_->removeEventFilter(this);
        disconnect(frameChanged_);
        watched_ = nullptr;
    }
    QWidget* parent = parentWidget();
    if (!on || parent == nullptr) {
        return;
    }
    watched_ = parent;
    parent->installEventFilter(this);
    if (auto* panel = qobject_cast<FramedPanel*>(parent)) {
        frameChanged_ =
            connect(panel, &FramedPanel::alignRectChanged, this, &TTiledBitmap::followParent);
    }
    followParent();
}

void TTiledBitmap::followParent() {
    QWidget* parent = parentWidget();
    if (!alignClient_ || parent == nullptr) {
        return;
    }
    if (auto* panel = qobject_cast<FramedPanel*>(parent)) {
        setGeometry(panel->alignRect());
    } else {
        setGeometry(parent->rect());
    }
}

bool TTiledBitmap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::Resize) {
        followParent();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vandrelle
