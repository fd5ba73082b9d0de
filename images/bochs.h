// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The Bochs emulator's own disk images, read by our own reader: growing
// images and undoable redologs (a "Bochs Virtual HD Image" of type
// "Redolog"), and sparse images. Flat images are raw.
//
// An undoable redolog holds what the emulator wrote over a flat base image,
// which it is named after: `disk.img.redolog` lies over `disk.img` beside it,
// and records the base's time of modification. A sparse image whose name ends
// in a digit (`disk1`) lies over the sparse image with the digit one less
// (`disk0`) when there is one, as the emulator stacks them.
//
// Every value of a header is checked before it is used, and every offset
// against the file before it is read; a read looks up one catalog or page
// table entry and one bitmap byte for each sector.

#include "parent.h"

#include "sectors/disk.h"

#include <memory>
#include <string>
#include <string_view>

namespace vandrelle::images {

// Reads the Bochs image in `file`, which lies at `name` inside the lineage's
// folder (for the SOURCE: its file name there), with the base or parent
// found beside it. On failure returns null and says why in `error`.
[[nodiscard]] std::unique_ptr<LinearDisk> openBochsImage(std::unique_ptr<LinearDisk> file,
                                                         std::string_view name, Lineage& lineage,
                                                         std::string& error);

} // namespace vandrelle::images
