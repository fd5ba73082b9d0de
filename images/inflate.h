// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One compressed cluster of a qcow or qcow2 image, decompressed: zlib's raw
// deflate (qcow, and qcow2 by default) or zstd (qcow2 compression_type=zstd).
// zlib and libzstd are loaded when the first compressed cluster is met
// (library.h), so an image without one loads neither.

#include <cstdint>
#include <span>
#include <string>

namespace vandrelle::images {

enum class Codec : std::uint8_t { Deflate, Zstd };

// Decompresses `in` into `out`, which it must fill exactly: data that ends
// before `out` is full, or would give more than `out` holds, is refused, and
// nothing beyond `out` is ever decompressed. `in` may run on past the end of
// the compressed data (qcow2 rounds it up to whole sectors): what follows is
// not looked at. On failure `error` says why, of the compressed data ("gives
// more than a cluster (damaged)").
[[nodiscard]] bool decompressCluster(Codec codec, std::span<const std::uint8_t> in,
                                     std::span<std::uint8_t> out, std::string& error);

} // namespace vandrelle::images
