// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The memory a compressed stream may make its decompressor take, checked on
// the stream's own bytes before the decompressor is given them.
//
// xz, lzma and lzip streams carry the size of the history their decoder keeps
// (the LZMA dictionary), up to 4 GiB, and liblzma allocates what they ask, as
// libarchive calls it; a zstd frame asks for a window. Each is held to what
// the largest setting of its own tools writes:
//  - an LZMA dictionary of at most 64 MiB: what xz -9 and -9e write, and
//    xz --format=lzma -9; lzip -9 writes 32 MiB. One bound for the one decoder
//    all three share, whichever file carries the size.
//  - a zstd window of at most 128 MiB: what zstd --ultra -22 writes, and as much
//    as zstd itself decompresses unless it is told to take more (a stream of
//    zstd --long=31 asks for 2 GiB, and zstd -d wants --memory=2048MB for it).
// More is refused, with what to do instead: decompress the image with its own
// tool, which can be given the memory. The decompressor of each then takes
// little more than the bound, however the stream is made.
//
// Every header a decompressor can meet is checked, not only the first: xz
// blocks and concatenated streams are followed through the sizes their block
// headers and LZMA2 chunks give, without decompressing them; lzip members,
// whose lengths only their ends tell, are found by their magic number wherever
// it lies; a .lzma file is one stream; libzstd holds every frame after the
// first to the same 128 MiB on its own. gzip (a 32 KiB window), bzip2 (blocks
// of 900 kB at most), lz4 (blocks of 4 MiB at most, 8 MiB in the legacy
// format) and compress (codes of 16 bits at most) are bounded by their formats,
// and pass as they are.

#include "sectors/format.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vandrelle::images {

inline constexpr std::uint64_t kMostDictionary = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMostZstdWindow = std::uint64_t{128} << 20;

// Watches one stream of a compressed format go by, in order, ahead of its
// decompressor: each block that is read for libarchive goes through pass()
// before libarchive is given it. The first bytes alone are checked the same
// way: StreamBound(format).pass(head), then refusal().
class StreamBound {
public:
    explicit StreamBound(Format format);

    // How many of `next`, the bytes that follow those passed before, may go
    // on to the decompressor: all of them, unless one of them completes a
    // header that asks for more than the bound, or one that cannot be
    // followed (damage); the bytes before it may go, and none from it on:
    // refusal() says why. A header the decompressor has only in part it
    // cannot act on.
    [[nodiscard]] std::size_t pass(std::span<const std::uint8_t> next);

    // Why the stream is refused, as the rest of an error message ("it needs a
    // 96 MiB dictionary ..."), or empty.
    [[nodiscard]] const std::string& refusal() const { return refusal_; }

private:
    enum class Step : std::uint8_t;

    [[nodiscard]] bool passLzip(std::uint8_t byte);
    [[nodiscard]] bool headerDone();
    [[nodiscard]] bool xzBlockHeader();
    [[nodiscard]] bool indexByte(std::uint8_t byte);
    [[nodiscard]] bool zstdHeader();
    [[nodiscard]] bool dictionary(std::uint64_t size);
    [[nodiscard]] bool damaged(const char* what);
    void expect(Step step, std::size_t size);

    Format format_;
    Step step_;
    std::vector<std::uint8_t> header_; // the header being gathered
    std::size_t wanted_ = 0;           // its length, as far as it is known
    std::uint64_t skip_ = 0;           // bytes to let by before it begins
    bool followed_ = true;             // false once no later byte can ask for more
    std::string refusal_;

    std::uint64_t recent_ = 0; // lzip: the last six bytes, the latest lowest

    std::uint8_t checkSize_ = 0;  // xz: the check after each block
    std::uint64_t blockSize_ = 0; // xz: the LZMA2 chunks of this block so far
    // xz: the index, read a byte at a time: its length so far, the number
    // still to read of the variable-length integers that make it, and the one
    // being read.
    std::uint64_t indexSize_ = 0;
    std::uint64_t numbersLeft_ = 0;
    std::uint64_t number_ = 0;
    unsigned numberBytes_ = 0;
    bool recordsCounted_ = false;
};

} // namespace vandrelle::images
