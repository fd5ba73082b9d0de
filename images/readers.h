// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The container readers behind openContainer: one per library, and the
// readers of our own: qcow and qcow2, VDI with its parents, Bochs images, raw
// images in parts, Clonezilla image folders.

#include "sectors/containerfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vandrelle::images {

class Lineage;

using Reader = std::unique_ptr<LinearDisk> (*)(Format format, ContainerFile& file,
                                               std::string& error);

[[nodiscard]] std::unique_ptr<LinearDisk> openVhdi(Format format, ContainerFile& file,
                                                   std::string& error);
// A VHD or VHDX at `name` inside the lineage's folder (empty for the
// SOURCE), with the parents of a differencing VHD found there.
[[nodiscard]] std::unique_ptr<LinearDisk> openVhdImage(Format format, UniqueFd fd,
                                                       std::uint64_t size, std::string_view name,
                                                       Lineage& lineage, std::string& error);
[[nodiscard]] std::unique_ptr<LinearDisk> openVmdk(Format format, ContainerFile& file,
                                                   std::string& error);
[[nodiscard]] std::unique_ptr<LinearDisk> openQcow(Format format, ContainerFile& file,
                                                   std::string& error);
[[nodiscard]] std::unique_ptr<LinearDisk> openVdiChain(Format format, ContainerFile& file,
                                                       std::string& error);
[[nodiscard]] std::unique_ptr<LinearDisk> openBochs(Format format, ContainerFile& file,
                                                    std::string& error);
[[nodiscard]] std::unique_ptr<LinearDisk> openEwf(Format format, ContainerFile& file,
                                                  std::string& error);
[[nodiscard]] std::unique_ptr<LinearDisk> openCompressed(Format format, ContainerFile& file,
                                                         std::string& error);
// Vandrelle's own readers: raw images in parts, Clonezilla image folders.
[[nodiscard]] std::unique_ptr<LinearDisk> openSplit(Format format, ContainerFile& file,
                                                    std::string& error);
[[nodiscard]] std::unique_ptr<LinearDisk> openClonezilla(Format format, ContainerFile& file,
                                                         std::string& error);

// libvhdi, libvmdk and libewf open files by name, and are handed the
// /proc/self/fd name of each descriptor we opened: false, with `error` set,
// when /proc is not there to give them.
[[nodiscard]] bool descriptorNamesWork(std::string& error);

} // namespace vandrelle::images
