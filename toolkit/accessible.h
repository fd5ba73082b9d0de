// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace vandrelle {

// Lets screen readers see the toolkit's own controls as what they are: a 3-D label as
// text that reads its caption, an image as a picture called by its accessible name.
// The controls install it when they are made; installing it again does nothing.
void installToolkitAccessibility();

} // namespace vandrelle
