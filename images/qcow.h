// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// QEMU's images, read by our own reader: qcow2 versions 2 and 3 (zero
// clusters, zlib and zstd compressed clusters, subclusters, an external data
// file) and the older qcow, each over its backing file.
//
// Every value of the header is checked before it is used, and every offset
// and length against the file before it is read. A read looks up one L1
// entry, one L2 entry and the cluster's bytes it needs, and decompresses at
// most one cluster, so no header makes it allocate or read more than a
// cluster and the few bytes around it.

#include "parent.h"

#include "sectors/disk.h"

#include <memory>
#include <string>
#include <string_view>

namespace vandrelle::images {

// Reads the qcow or qcow2 image in `file`, which lies at `name` inside the
// lineage's folder (empty for the SOURCE), with its backing file and its data
// file found there. On failure returns null and says why in `error`.
[[nodiscard]] std::unique_ptr<LinearDisk> openQcowImage(std::unique_ptr<LinearDisk> file,
                                                        std::string_view name, Lineage& lineage,
                                                        std::string& error);

} // namespace vandrelle::images
