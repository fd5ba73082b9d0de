// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// VirtualBox disk images (VDI), fixed, dynamic and differencing. Debian
// ships no library for them, so this small reader is our own: the header,
// the block map, and blocks that were never written read as zeros, or, in a
// differencing image, as its parent holds them.

#include "sectors/disk.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vandrelle {

// A UUID as a VDI header stores it.
using VdiUuid = std::array<std::uint8_t, 16>;

// Opens the parent of a differencing VDI, the VDI whose creation UUID is
// `linkage`, and names it in `name`; or returns null and says why in
// `error`. VirtualBox keeps its chains in its own registry, not in the
// images: a differencing VDI names no parent file.
using VdiParentOpener = std::function<std::unique_ptr<LinearDisk>(
    const VdiUuid& linkage, std::string& name, std::string& error)>;

// Reads the VDI image in `file`, a differencing one through the parent that
// `openParent` opens (without one, differencing images are refused). Every
// value of the header is checked against the file's size before it is used,
// and the block map is read an entry at a time, so no header makes it
// allocate or read more than the file holds. On failure returns null and
// says why in `error`.
[[nodiscard]] std::unique_ptr<LinearDisk> openVdi(std::unique_ptr<LinearDisk> file,
                                                  std::string& error,
                                                  const VdiParentOpener& openParent = {});

// The header of a VDI of version 1 reaches this far when it holds its UUIDs.
inline constexpr std::size_t kVdiHeaderWithUuids = 0x1C8;

// The creation UUID in `head` (the first kVdiHeaderWithUuids bytes of a
// file or more), when they are a VDI header of version 1 that holds one.
[[nodiscard]] std::optional<VdiUuid> vdiCreationUuid(std::span<const std::uint8_t> head);

// "2a2fdeb3-b3ad-4bd2-9a3e-8d4c3f9e0b31", as VirtualBox shows it.
[[nodiscard]] std::string vdiUuidText(const VdiUuid& uuid);

} // namespace vandrelle
