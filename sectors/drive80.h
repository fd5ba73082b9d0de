// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Which disk stands for BIOS drive 80h on Linux: the disk the firmware's EDD
// data names, or else the first whole disk in the kernel's order.

#include "disk.h"
#include "sequence.h"

#include <memory>
#include <optional>
#include <string>

namespace vandrelle {

// The device standing for BIOS drive 80h, looked up under the given sysfs and
// /dev roots. Nothing when there is none.
[[nodiscard]] std::optional<std::string> findBiosDrive80(const std::string& sysRoot,
                                                         const std::string& devRoot);

// Drive 80h, opened once, through `opener` when this user is refused the device
// (openDiskDevice). Never null: when there is no disk, or it cannot be opened,
// every read fails and error() says why.
[[nodiscard]] std::unique_ptr<DiskBackend>
biosDrive80(const std::string& sysRoot, const std::string& devRoot, DeviceOpener opener = nullptr);
[[nodiscard]] std::unique_ptr<DiskBackend> biosDrive80(DeviceOpener opener = nullptr);

} // namespace vandrelle
