// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A block device this user may not open, opened read-only by UDisks2 on the
// system bus once polkit allows it: the desktop's agent asks for an
// administrator's password, and without an agent the refusal comes at once.
// The client itself is a module (vandrelle-udisks.so) loaded at the first call.

#include "sectors/disk.h"

#include <string>

namespace vandrelle {

// Asks UDisks2 for a descriptor of `device` opened for reading ("r", never
// more). On failure `reason` says why in one phrase ("UDisks2 refused
// (org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain: Not authorized to perform
// operation)"); it carries text from the bus, not yet escaped; without the module it
// says so ("the UDisks2 client is not installed (...)"). Fits DeviceOpener.
[[nodiscard]] bool openDeviceViaUDisks(const std::string& device, UniqueFd& fd,
                                       std::string& reason);

} // namespace vandrelle
