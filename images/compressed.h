// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A compressed raw image's start, decompressed: as far as sector 63 and the
// bytes that tell what it holds, and no further. Read from a file, or from
// the entry of an archive that holds one.

#include "libarchive.h"

#include "sectors/disk.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vandrelle::images {

// However the stream is made, 32 KiB of disk never take this much of it: a
// stream that has given less by then is not read further (no bomb of empty
// blocks keeps us busy).
inline constexpr std::uint64_t kMaxCompressedBytes = 64 * 1024 * 1024;
inline constexpr const char* kNoSector63 = "it gives no sector 63 in its first 64 MiB";

// The first kHeadSize bytes (fewer where it ends sooner) of the stream of
// `format` that `input` gives, decompressed with the one filter the format
// names, into `start`, `input` held to the stream's memory bound
// (streambound.h). On failure says why in `error`.
[[nodiscard]] bool readCompressedStart(const Archive& api, Format format, ArchiveInput& input,
                                       std::vector<std::uint8_t>& start, std::string& error);

// The raw image whose decompressed start `readCompressedStart` gave, or
// null with `error` when the stream holds something else (another stream,
// an archive, a container) or ends before sector 63 (`inputError`: why its
// input ended early, if it did).
[[nodiscard]] std::unique_ptr<LinearDisk>
compressedDisk(std::vector<std::uint8_t> start, const std::string& inputError, std::string& error);

} // namespace vandrelle::images
