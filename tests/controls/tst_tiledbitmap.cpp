// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controls/dtmisc.h"
#include "tests/support/paintcounter.h"
#include "tests/support/renderover.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/plainpanel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <memory>

using vandrelle::Bevel;
using vandrelle::BevelPanel;
using vandrelle::PlainPanel;
using vandrelle::TTiledBitmap;

namespace {

// A bitmap whose every pixel tells where in the bitmap it is.
QImage coordinateBitmap(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red holds x and green holds y, so pixel (3, 2) is qRgb(3, 2, 77). A channel has
            // eight bits: beyond 256 pixels a side, positions would repeat.
            img.setPixel(x, y, qRgb(x, y, 77));
        }
    }
    return img;
}

} // namespace

TEST(TiledBitmap, StartsEmptySmallAndNotOpaque) {
    QWidget parent;
    // Declared after its parent, the control is destroyed first and takes itself off the parent's
    // list of children; in the other order the parent would delete an object on the stack.
    TTiledBitmap tiled(&parent);
    EXPECT_EQ(tiled.size(), QSize(50, 50));
    EXPECT_TRUE(tiled.Bitmap().isNull());
    EXPECT_FALSE(tiled.testAttribute(Qt::WA_OpaquePaintEvent));
    // Empty, it paints nothing: what lies behind shows through everywhere.
    const QImage out = renderOver(tiled);
    EXPECT_EQ(out.pixel(0, 0), kBehind);
    EXPECT_EQ(out.pixel(49, 49), kBehind);
}

TEST(TiledBitmap, HoldingAPictureItIsOpaqueAndTilesIt) {
    QWidget parent;
    TTiledBitmap tiled(&parent);
    // Not a multiple of the bitmap's 10 x 7: two whole tiles and 5 columns across, two whole tiles
    // and 3 rows down, so cut-off tiles are checked on both edges.
    tiled.resize(25, 17);
    const QImage bitmap = coordinateBitmap(10, 7);
    tiled.SetBitmap(&bitmap);
    // The attribute promises Qt that the control paints all of its area, so Qt does not clear it
    // first; the loop below checks that promise pixel by pixel.
    EXPECT_TRUE(tiled.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(tiled.Bitmap().size(), QSize(10, 7));

    const QImage out = renderOver(tiled);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 25; ++x) {
            // For example, pixel (23, 15) has to show the bitmap's (3, 1).
            ASSERT_EQ(out.pixel(x, y), qRgb(x % 10, y % 7, 77)) << x << "," << y;
        }
    }
}

TEST(TiledBitmap, KeepsItsOwnCopy) {
    QWidget parent;
    TTiledBitmap tiled(&parent);
    QImage bitmap = coordinateBitmap(4, 4);
    tiled.SetBitmap(&bitmap);
    // Filling detaches this QImage from any data it shares, so a copy held by the control keeps
    // its pixels, whereas a stored pointer would now lead to black.
    bitmap.fill(Qt::black);
    EXPECT_EQ(tiled.Bitmap().pixel(3, 2), qRgb(3, 2, 77));
}

TEST(TiledBitmap, EmptyingItClearsTheOpaqueFlagAndThePicture) {
    // A null pointer and a pointer to a null image both have to empty the control.
    for (bool viaNull : {true, false}) {
        QWidget parent;
        TTiledBitmap tiled(&parent);
        const QImage bitmap = coordinateBitmap(8, 8);
        tiled.SetBitmap(&bitmap);
        ASSERT_TRUE(tiled.testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage nothing;
        tiled.SetBitmap(viaNull ? nullptr : &nothing);
        EXPECT_TRUE(tiled.Bitmap().isNull());
        EXPECT_FALSE(tiled.testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_EQ(renderOver(tiled).pixel(3, 3), kBehind);
    }
}

TEST(TiledBitmap, ChangingThePictureRepaints) {
    QWidget parent;
    parent.resize(100, 100);
    auto* tiled = new TTiledBitmap(&parent);
    tiled->setGeometry(10, 10, 40, 40);
    parent.show();
    // Lets the paints caused by showing the window happen before the counter is installed, so they
    // are not taken for the picture's.
    QApplication::processEvents();

    // Count the paints that reach the control from the event loop.
    PaintCounter counter;
    tiled->installEventFilter(&counter);
    const QImage bitmap = coordinateBitmap(8, 8);
    tiled->SetBitmap(&bitmap);
    QApplication::processEvents();
    // At least one, not exactly one: the window system may ask for further paints.
    EXPECT_GE(counter.paints, 1);

    counter.paints = 0;
    tiled->SetBitmap(nullptr);
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
}

TEST(TiledBitmap, AlignClientFillsThePanelInsideItsFrame) {
    BevelPanel panel;
    panel.setGeometry(0, 0, 341, 60);
    panel.setBevelOuter(Bevel::Lowered);
    panel.setBevelInner(Bevel::Raised);
    panel.setBorderWidth(3);
    TTiledBitmap tiled(&panel);
    tiled.setAlignClient(true);
    // Each side loses 1 for each of the two bevels and 3 for the border, 5 in all: 341 - 10 = 331
    // and 60 - 10 = 50.
    EXPECT_EQ(tiled.geometry(), QRect(5, 5, 331, 50));

    // Resizes reach it through the panel's resize events, which a shown panel gets at once.
    panel.show();

    panel.resize(281, 161);
    EXPECT_EQ(tiled.geometry(), QRect(5, 5, 271, 151));
    panel.setBorderWidth(0);
    // The bevels alone leave 2 a side: 281 - 4 = 277 and 161 - 4 = 157. The new border width has
    // to realign the child by itself, as the panel's size has not changed.
    EXPECT_EQ(tiled.geometry(), QRect(2, 2, 277, 157));
}

TEST(TiledBitmap, AlignClientInPlainPanelAndPlainWidget) {
    PlainPanel plain;
    plain.resize(133, 60);
    TTiledBitmap inPlain(&plain);
    inPlain.setAlignClient(true);
    // The plain panel's frame takes 1 pixel a side, while the bare widget below has none and is
    // filled whole.
    EXPECT_EQ(inPlain.geometry(), QRect(1, 1, 131, 58));

    QWidget window;
    window.resize(632, 434);
    TTiledBitmap inWindow(&window);
    inWindow.setAlignClient(true);
    EXPECT_EQ(inWindow.geometry(), QRect(0, 0, 632, 434));
    window.show();
    window.resize(300, 200);
    EXPECT_EQ(inWindow.geometry(), QRect(0, 0, 300, 200));

    // Switching alignment off leaves the control where it was, and later resizes of the window no
    // longer move it.
    inWindow.setAlignClient(false);
    window.resize(400, 400);
    EXPECT_EQ(inWindow.geometry(), QRect(0, 0, 300, 200));
}
