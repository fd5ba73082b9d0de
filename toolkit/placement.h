// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMargins>

class QWidget;

namespace vandrelle {

// The frame a window manager has put around a window, as it states it on an X11
// desktop (Qt's own figure elsewhere): none before it has framed it.
[[nodiscard]] QMargins frameMargins(const QWidget& window);

// Places a window about to be shown so that its frame stands in the middle of the
// available area of its screen. A window that has never been framed is placed by
// `guess` (another window of the same desktop has the best one); should the frame it
// is given turn out other once it is shown, it is centred again by the real one as
// soon as that is known. Where clients cannot place their windows (Wayland) nothing is done.
void centreOnScreen(QWidget& window, QMargins guess = {});

} // namespace vandrelle
