// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>

namespace vandrelle {

// The 83 lines the hidden credits of the About box scroll, in order.
[[nodiscard]] QStringList CreditLines();

} // namespace vandrelle
