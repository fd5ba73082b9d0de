// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// VDI images with the parents of the differencing ones (VirtualBox's
// snapshots), found beside them.
//
// A differencing VDI names no parent file: it records the creation UUID of
// its parent, and VirtualBox finds the file through its own registry. So the
// parent is looked for among the regular files of the child's folder whose
// names end in .vdi, opened one at a time, read-only, for their headers; the
// one whose creation UUID is the child's parent UUID is the parent. A folder
// with more files than any machine's is not looked through, and two files
// of the parent's UUID are an error naming both: nothing is guessed.

#include "parent.h"

#include "sectors/disk.h"

#include <memory>
#include <string>
#include <string_view>

namespace vandrelle::images {

// Reads the VDI image in `file`, which lies at `name` inside the lineage's
// folder (empty for the SOURCE), through its parents when it is a
// differencing one. On failure returns null and says why in `error`.
[[nodiscard]] std::unique_ptr<LinearDisk> openVdiImage(std::unique_ptr<LinearDisk> file,
                                                       std::string_view name, Lineage& lineage,
                                                       std::string& error);

} // namespace vandrelle::images
