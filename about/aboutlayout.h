// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The About box as data: its two textured panels and where each control stands
// in them, named as the form names them. The box is built from this table; what
// each control shows (its picture, font, colours and text) stays with the box.

#include <QRect>

namespace vandrelle::aboutlayout {

// A raised panel with a lowered inner bevel, and the texture tiled over its
// inside (TiledBitmapN, which then follows the panel's inside as it resizes).
struct TexturedPanel {
    QRect frame;   // on the box's client area
    QRect texture; // inside the frame
};

struct Box {
    int clientWidth;
    int clientHeight;
    int bevelBorder; // between each panel's outer and inner bevel
    TexturedPanel RzPanel1;
    // Inside RzPanel1.
    QRect ProgramIcon;
    QRect Image1; // the second icon, the credits' hidden trigger
    QRect ProductName;
    QRect ProductVersion;
    QRect PolyCredits1; // over the icons and titles while the credits run
    TexturedPanel RzPanel2;
    // Inside RzPanel2.
    QRect OKButton;
    QRect MediaPlayer1; // out of sight until the credits start
};

inline constexpr Box kBox{
    .clientWidth = 298,
    .clientHeight = 233,
    .bevelBorder = 3,
    .RzPanel1 = {.frame = {8, 8, 281, 161}, .texture = {5, 5, 271, 151}},
    .ProgramIcon = {109, 24, 32, 32},
    .Image1 = {144, 40, 32, 32},
    .ProductName = {16, 80, 249, 33},
    .ProductVersion = {16, 112, 249, 28},
    .PolyCredits1 = {15, 12, 250, 137},
    .RzPanel2 = {.frame = {8, 176, 281, 49}, .texture = {5, 5, 271, 39}},
    .OKButton = {103, 11, 77, 27},
    .MediaPlayer1 = {208, 11, 57, 27},
};

// Whether `inner`, placed in a control of `outer`'s size, lies wholly inside it.
constexpr bool fits(const QRect& inner, const QRect& outer) {
    return inner.left() >= 0 && inner.top() >= 0 && inner.right() < outer.width() &&
           inner.bottom() < outer.height();
}

static_assert(kBox.RzPanel1.frame.right() < kBox.clientWidth &&
                  kBox.RzPanel1.frame.bottom() < kBox.RzPanel2.frame.top() &&
                  kBox.RzPanel2.frame.right() < kBox.clientWidth &&
                  kBox.RzPanel2.frame.bottom() < kBox.clientHeight,
              "RzPanel1 above RzPanel2, both inside the box");
static_assert(fits(kBox.RzPanel1.texture, kBox.RzPanel1.frame), "TiledBitmap1 inside RzPanel1");
static_assert(fits(kBox.ProgramIcon, kBox.RzPanel1.frame), "ProgramIcon inside RzPanel1");
static_assert(fits(kBox.Image1, kBox.RzPanel1.frame), "Image1 inside RzPanel1");
static_assert(fits(kBox.ProductName, kBox.RzPanel1.frame), "ProductName inside RzPanel1");
static_assert(fits(kBox.ProductVersion, kBox.RzPanel1.frame), "ProductVersion inside RzPanel1");
static_assert(fits(kBox.PolyCredits1, kBox.RzPanel1.frame), "PolyCredits1 inside RzPanel1");
static_assert(fits(kBox.RzPanel2.texture, kBox.RzPanel2.frame), "TiledBitmap2 inside RzPanel2");
static_assert(fits(kBox.OKButton, kBox.RzPanel2.frame), "OKButton inside RzPanel2");
static_assert(fits(kBox.MediaPlayer1, kBox.RzPanel2.frame), "MediaPlayer1 inside RzPanel2");

} // namespace vandrelle::aboutlayout
