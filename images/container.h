// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The one door to the container formats read through libraries: VHD, VHDX,
// VMDK, qcow and qcow2, E01, and raw images compressed with gzip, xz, zstd or
// bzip2; and to raw images in parts and Clonezilla image folders. Nothing else
// of this folder is needed to read them, so it can be loaded as a module of
// its own.

#include "sectors/container.h"

#include <memory>
#include <string>

namespace vandrelle::images {

// A ContainerOpener: opens `file` as an image of `format`, read-only.
[[nodiscard]] std::unique_ptr<LinearDisk> openContainer(Format format, ContainerFile file,
                                                        std::string& error);

} // namespace vandrelle::images
