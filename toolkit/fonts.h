// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QString>

namespace vandrelle {

// A font sized by its character height in pixels, so layouts do not follow the screen's
// font DPI. The classic family names resolve to the metric-compatible faces installed
// here: "Arial", "MS Sans Serif" and "System" to Liberation Sans, "Times New Roman" to
// Liberation Serif, "Courier New" to Liberation Mono; other names are kept as given.
[[nodiscard]] QFont pixelFont(const QString& family, int pixelHeight, bool bold = false,
                              bool italic = false);

// The installed family that stands for a classic family name.
[[nodiscard]] QString resolveFamily(const QString& family);

} // namespace vandrelle
