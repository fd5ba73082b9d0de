// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Unit Dtmisc: TTiledBitmap, the control that covers its area with copies of one
// bitmap laid edge to edge from its top-left corner (the textured backgrounds).

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

namespace vandrelle {

// One copy of the plan: the bitmap's rectangle `source` (always at its top-left corner)
// goes unscaled to `target` on the canvas.
struct TileCopy {
    QRect source;
    QPoint target;

    friend bool operator==(const TileCopy&, const TileCopy&) = default;
};

// How a width x height area is covered, row by row from the top and left to right, by a
// bitmapWidth x bitmapHeight bitmap laid edge to edge from the top-left corner; the last
// column and row are cut off at the right and bottom edges. There is always at least one
// row and one column, so an area 0 high still yields a row of empty copies. Sizes that are
// not positive for the bitmap give no copies.
[[nodiscard]] std::vector<TileCopy> TileBitmap(int width, int height, int bitmapWidth,
                                               int bitmapHeight);

// The tiled bitmap: covers its area with copies of one picture, never scaled. While it
// holds a picture it is opaque (nothing beneath is erased or painted for it); empty, it
// paints nothing and lets its parent show through.
class TTiledBitmap : public QWidget {
    Q_OBJECT
public:
    explicit TTiledBitmap(QWidget* parent);

    [[nodiscard]] const QImage& Bitmap() const { return FBitmap; }
    // Copies the picture; nullptr (or a null image) empties the control.
    void SetBitmap(const QImage* bitmap);

    // Fills the parent's client area (inside the frame of a bevelled or plain panel, the
    // whole parent otherwise) and follows it through the parent's resize events (a hidden
    // parent gets those when it is shown) and a panel's frame changes.
    void setAlignClient(bool on);
    [[nodiscard]] bool alignClient() const { return alignClient_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BitmapChange();
    void UpdateControlStyle();
    void followParent();
    const QPixmap& screenPicture();

    QImage FBitmap;
    QPixmap pixmap_; // FBitmap converted for the screen, made when first painted
    bool alignClient_ = false;
    QPointer<QWidget> watched_;
    QMetaObject::Connection frameChanged_;
};

} // namespace vandrelle
