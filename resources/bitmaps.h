// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QImage>

#include <string_view>

namespace vandrelle {

// The program's bitmaps by resource name: "QLLOGO", "TORLOGO", "HAVLOGO" (128 x 59,
// 16 colours), "TEXTURE" (300 x 225, 256 colours) and "TRIGGER" (32 x 32, 16 colours, its
// background see-through like an icon's). Names match exactly; an unknown name gives a
// null image. Every call gives a new image of its own (each picture is decoded once, and
// the images share its pixels until one is changed).
[[nodiscard]] QImage loadBitmap(std::string_view name);

// The program's icon: a 32 x 32 and a 16 x 16 picture in 16 colours, background
// see-through.
[[nodiscard]] QIcon programIcon();

} // namespace vandrelle
