// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// VirtualBox disk images (VDI), fixed and dynamic. Debian ships no library
// for them, so this small reader is our own: the header, the block map, and
// blocks that were never written read as zeros.

#include "disk.h"

#include <memory>
#include <string>

namespace vandrelle {

// Reads the VDI image in `file`. Every value of the header is checked against
// the file's size before it is used, and the block map is read an entry at a
// time, so no header makes it allocate or read more than the file holds. On
// failure returns null and says why in `error`.
[[nodiscard]] std::unique_ptr<LinearDisk> openVdi(std::unique_ptr<LinearDisk> file,
                                                  std::string& error);

} // namespace vandrelle
