// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vandrelle {

// The frame a window manager has put around a window, in the screen's pixels, as it
// states it on an X11 desktop (Qt's own figure elsewhere): none before it has framed it.
[[nodiscard]] QMargins frameMargins(const QWidget& window);

// Where a client area of `client` (in Qt's pixels) stands when its frame (`frame`, in
// the screen's pixels) is centred in `area` (in Qt's pixels) at `scale` screen pixels
// to one of Qt's. A window can only stand a whole number of Qt's pixels from the area's
// edge: of those positions, the one nearest the frame's true middle.
[[nodiscard]] QPoint centredClientPosition(QRect area, QSize client, QMargins frame, qreal scale);

// Places a window about to be shown so that its frame stands in the middle of the
// available area of its screen. A window that has never been framed is placed by
// `guess`, in the screen's pixels (another window's frameMargins() on the same desktop
// is the best one); should the frame it is given turn out other once it is shown, it is
// centred again by the real one as soon as that is known. Where clients cannot place
// their windows (Wayland) nothing is done.
void centreOnScreen(QWidget& window, QMargins guess = {});

} // namespace vandrelle
