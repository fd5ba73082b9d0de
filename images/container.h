// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The one door to the container formats of this folder: VHD, VHDX, VMDK, E01
// and raw images compressed with gzip, xz, zstd, bzip2, lz4, lzip, lzma or
// compress, read through libraries; qcow, qcow2, VDI (with the parents of
// differencing ones), Bochs images, raw images in parts and Clonezilla image
// folders by our own readers; the archives that hold them (zip, 7z, tar,
// RAR), through libarchive; and libmagic's second opinion on the files no
// signature claims. Nothing else of this folder is needed to read them, so it
// can be loaded as a module of its own.

#include "sectors/containerfile.h"
#include "sectors/source.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vandrelle::images {

// A ContainerOpener: opens `file` as an image of `format`, read-only.
[[nodiscard]] std::unique_ptr<LinearDisk> openContainer(Format format, ContainerFile file,
                                                        std::string& error);

// An ArchiveWalker: looks through zip, 7z, tar and RAR archives, and
// compressed streams that may hold a tar, for the disk images among their
// entries.
[[nodiscard]] bool walkArchive(Format format, ContainerFile file, const SourceOptions& options,
                               DiskVisitor& visitor, std::string& error);

// A SecondOpinion: libmagic's, where it names what the file is (a file
// system, an archive, a compressed stream, an encrypted volume, a disk image
// format); empty when libmagic1 or its database is missing.
[[nodiscard]] std::string secondOpinion(std::span<const std::uint8_t> head);

// Whether libmagic takes these first bytes of a file for text (false
// without libmagic1).
[[nodiscard]] bool isText(std::span<const std::uint8_t> head);

// How the programs open a SOURCE: every container reader, libmagic's second
// opinion, and `format` when the user named one.
[[nodiscard]] SourceOptions sourceOptions(std::optional<Format> format = std::nullopt);

} // namespace vandrelle::images
