// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "streambound.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vandrelle::images {

// Where the stream is: the header being gathered, or for lzip the bytes
// being looked through.
enum class StreamBound::Step : std::uint8_t {
    LzipMembers,
    LzmaHeader, // the properties and the dictionary size
    XzStreamHeader,
    XzBlockOrIndex, // the byte that tells them apart
    XzBlockHeader,
    XzChunk, // an LZMA2 chunk's control byte
    XzChunkSizes,
    XzIndex, // a byte of it
    XzStreamFooter,
    XzStreamPadding, // four bytes of it, or of the next stream's header
    ZstdMagic,
    ZstdSkippable, // a skippable frame's magic and length
    ZstdHeader,
};

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

constexpr std::uint64_t kLzma2 = 0x21;
constexpr std::uint64_t kLzma1 = 0x4000000000000001;    // taken by liblzma's decoder too
constexpr std::uint64_t kLzma1Ext = 0x4000000000000002; // the same, with its size beside it

// The check after each block, by the check type the stream header names.
constexpr std::array<std::uint8_t, 16> kCheckSizes{0,  4,  4,  4,  8,  8,  8,  16,
                                                   16, 16, 32, 32, 32, 64, 64, 64};

std::uint64_t littleEndian(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;)
        value = value << 8 | b[at + i];
    return value;
}

std::uint32_t bigEndian16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 8 | b[at + 1];
}

// The bytes that pad `size` to a multiple of four.
std::uint64_t padding(std::uint64_t size) {
    return (4 - size % 4) % 4;
}

// Rounded up: a size to give a tool as a limit must not fall short.
std::string mebibytes(std::uint64_t size) {
    return std::to_string(size / kMiB + (size % kMiB != 0));
}

} // namespace

StreamBound::StreamBound(Format format) : format_(format), step_(Step::LzipMembers) {
    switch (format) {
    case Format::RawLz:
        break;
    case Format::RawLzma:
        expect(Step::LzmaHeader, 5);
        break;
    case Format::RawXz:
        expect(Step::XzStreamHeader, 12);
        break;
    case Format::RawZst:
        expect(Step::ZstdMagic, 4);
        break;
    default:
        followed_ = false;
        break;
    }
}

std::size_t StreamBound::pass(std::span<const std::uint8_t> next) {
    if (!refusal_.empty())
        return 0;
    for (std::size_t at = 0; at < next.size() && followed_; ++at) {
        if (skip_ > 0) {
            const std::uint64_t n = std::min<std::uint64_t>(skip_, next.size() - at);
            skip_ -= n;
            at += n - 1;
            continue;
        }
        bool fine = true;
        if (step_ == Step::LzipMembers) {
            fine = passLzip(next[at]);
        } else {
            header_.push_back(next[at]);
            fine = header_.size() < wanted_ || headerDone();
        }
        if (!fine)
            return at;
    }
    return next.size();
}

void StreamBound::expect(Step step, std::size_t size) {
    step_ = step;
    wanted_ = size;
    header_.clear();
}

bool StreamBound::dictionary(std::uint64_t size) {
    if (size <= kMostDictionary)
        return true;
    refusal_ = "it needs a " + mebibytes(size) + " MiB dictionary to decompress, more than the " +
               mebibytes(kMostDictionary) + " MiB this program allows: decompress it first with " +
               (format_ == Format::RawLz ? "lzip -d" : "xz -d") + " and open the raw image";
    return false;
}

bool StreamBound::damaged(const char* what) {
    refusal_ = std::string("the xz stream is damaged or not as xz writes it: ") + what;
    return false;
}

// An lzip member begins with "LZIP", its version (0 or 1) and its coded
// dictionary size; libarchive starts one wherever the last ended, so any such
// six bytes may be one. Those of another size libarchive takes for no member.
bool StreamBound::passLzip(std::uint8_t byte) {
    recent_ = (recent_ << 8 | byte) & 0xFFFFFFFFFFFF;
    if (recent_ >> 16 != 0x4C5A4950 || (recent_ >> 8 & 0xFF) > 1)
        return true;
    const unsigned bits = byte & 0x1F;
    if (bits < 12 || bits > 29)
        return true;
    std::uint64_t size = std::uint64_t{1} << bits;
    if (bits > 12)
        size -= size / 16 * (byte >> 5);
    return dictionary(size);
}

bool StreamBound::headerDone() {
    const std::span<const std::uint8_t> h(header_);
    switch (step_) {
    case Step::LzipMembers:
        return true;
    case Step::LzmaHeader:
        // One stream: nothing after it is decompressed.
        followed_ = false;
        return dictionary(littleEndian(h, 1, 4));
    case Step::XzStreamHeader:
        if (!std::ranges::equal(h.first(6),
                                std::array<std::uint8_t, 6>{0xFD, '7', 'z', 'X', 'Z', 0}))
            return damaged("no stream header where one begins");
        checkSize_ = kCheckSizes[h[7] & 0x0F];
        expect(Step::XzBlockOrIndex, 1);
        return true;
    case Step::XzBlockOrIndex:
        if (h[0] == 0) {
            indexSize_ = 1;
            recordsCounted_ = false;
            number_ = 0;
            numberBytes_ = 0;
            expect(Step::XzIndex, 1);
        } else {
            step_ = Step::XzBlockHeader;
            wanted_ = (std::size_t{h[0]} + 1) * 4;
        }
        return true;
    case Step::XzBlockHeader:
        return xzBlockHeader();
    case Step::XzChunk:
        if (h[0] == 0) { // the end of the block's chunks
            blockSize_ += 1;
            skip_ = padding(blockSize_) + checkSize_;
            expect(Step::XzBlockOrIndex, 1);
        } else if (h[0] <= 2) { // stored
            step_ = Step::XzChunkSizes;
            wanted_ = 3;
        } else if (h[0] < 0x80) {
            return damaged("an LZMA2 chunk of no known kind");
        } else { // LZMA, with new properties from 0xC0 on
            step_ = Step::XzChunkSizes;
            wanted_ = h[0] >= 0xC0 ? 6 : 5;
        }
        return true;
    case Step::XzChunkSizes: {
        const std::uint64_t data = (h[0] < 0x80 ? bigEndian16(h, 1) : bigEndian16(h, 3)) + 1;
        blockSize_ += h.size() + data;
        skip_ = data;
        expect(Step::XzChunk, 1);
        return true;
    }
    case Step::XzIndex:
        return indexByte(h[0]);
    case Step::XzStreamFooter:
        expect(Step::XzStreamPadding, 4);
        return true;
    case Step::XzStreamPadding:
        if (std::ranges::all_of(h, [](std::uint8_t b) { return b == 0; })) {
            expect(Step::XzStreamPadding, 4);
        } else { // the first bytes of a stream that follows
            step_ = Step::XzStreamHeader;
            wanted_ = 12;
        }
        return true;
    case Step::ZstdMagic:
        if ((h[0] & 0xF0) == 0x50 && h[1] == 0x2A && h[2] == 0x4D && h[3] == 0x18) {
            step_ = Step::ZstdSkippable;
            wanted_ = 8;
        } else if (h[0] == 0x28 && h[1] == 0xB5 && h[2] == 0x2F && h[3] == 0xFD) {
            step_ = Step::ZstdHeader;
            wanted_ = 5;
        } else { // libzstd refuses it without a window
            followed_ = false;
        }
        return true;
    case Step::ZstdSkippable:
        skip_ = littleEndian(h, 4, 4);
        expect(Step::ZstdMagic, 4);
        return true;
    case Step::ZstdHeader:
        return zstdHeader();
    }
    return true;
}

bool StreamBound::xzBlockHeader() {
    const std::span<const std::uint8_t> h(header_);
    const std::size_t end = h.size() - 4; // its CRC32 follows
    std::size_t at = 2;
    const auto number = [&](std::uint64_t& value) {
        value = 0;
        for (unsigned i = 0; i < 9 && at < end; ++i) {
            const std::uint8_t b = h[at++];
            value |= std::uint64_t{b & 0x7Fu} << (7 * i);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    };
    const std::uint8_t flags = h[1];
    const bool sized = (flags & 0x40) != 0;
    std::uint64_t compressed = 0, uncompressed = 0;
    if ((flags & 0x3C) != 0 || (sized && !number(compressed)) ||
        ((flags & 0x80) != 0 && !number(uncompressed)))
        return damaged("a block header of no known form");
    std::uint64_t last = 0;
    for (unsigned filter = 0; filter <= (flags & 3u); ++filter) {
        std::uint64_t id = 0, size = 0;
        if (!number(id) || !number(size) || size > end - at)
            return damaged("a block's filters run past its header");
        const std::span<const std::uint8_t> properties = h.subspan(at, size);
        at += size;
        if (id == kLzma2) {
            if (size != 1 || properties[0] > 40)
                return damaged("an LZMA2 dictionary size of no known form");
            const unsigned p = properties[0];
            const std::uint64_t dict = p == 40 ? std::numeric_limits<std::uint32_t>::max()
                                               : std::uint64_t{2u | (p & 1u)} << (p / 2 + 11);
            if (!dictionary(dict))
                return false;
        } else if (id == kLzma1 || id == kLzma1Ext) {
            if (size != 5)
                return damaged("LZMA properties of no known form");
            if (!dictionary(littleEndian(properties, 1, 4)))
                return false;
        }
        last = id;
    }
    if (sized) { // liblzma holds the block to this size before it reads on
        skip_ = compressed + padding(compressed) + checkSize_;
        expect(Step::XzBlockOrIndex, 1);
        return true;
    }
    if (last != kLzma2)
        return damaged("a block that gives neither its size nor LZMA2 chunks");
    blockSize_ = 0;
    expect(Step::XzChunk, 1);
    return true;
}

// The index: a count of records, two numbers for each, padding and a CRC32;
// then the stream's footer.
bool StreamBound::indexByte(std::uint8_t byte) {
    ++indexSize_;
    number_ |= std::uint64_t{byte & 0x7Fu} << (7 * numberBytes_);
    ++numberBytes_;
    if ((byte & 0x80) != 0) {
        if (numberBytes_ == 9)
            return damaged("an index of no known form");
        expect(Step::XzIndex, 1);
        return true;
    }
    if (!recordsCounted_) {
        recordsCounted_ = true;
        numbersLeft_ = number_ > std::numeric_limits<std::uint64_t>::max() / 2
                           ? std::numeric_limits<std::uint64_t>::max()
                           : 2 * number_;
    } else {
        --numbersLeft_;
    }
    number_ = 0;
    numberBytes_ = 0;
    if (numbersLeft_ == 0) {
        skip_ = padding(indexSize_) + 4;
        expect(Step::XzStreamFooter, 12);
    } else {
        expect(Step::XzIndex, 1);
    }
    return true;
}

// The frame header: its descriptor, the window descriptor unless the frame is
// a single segment (whose window is its whole content), a dictionary ID and
// the content size.
bool StreamBound::zstdHeader() {
    const std::span<const std::uint8_t> h(header_);
    const std::uint8_t descriptor = h[4];
    const bool single = (descriptor & 0x20) != 0;
    constexpr std::array<std::size_t, 4> kDictionaryIdBytes{0, 1, 2, 4};
    const std::size_t idBytes = kDictionaryIdBytes[descriptor & 3];
    const std::array<std::size_t, 4> contentSizeBytes{single ? 1u : 0u, 2, 4, 8};
    const std::size_t sizeBytes = contentSizeBytes[descriptor >> 6];
    const std::size_t whole = 5 + (single ? 0 : 1) + idBytes + sizeBytes;
    if (h.size() < whole) {
        wanted_ = whole;
        return true;
    }
    // libzstd holds the frames after this one to the bound itself.
    followed_ = false;
    std::uint64_t window = 0;
    if (single) {
        window = littleEndian(h, 5 + idBytes, sizeBytes) + (sizeBytes == 2 ? 256 : 0);
    } else {
        const std::uint64_t base = std::uint64_t{1} << (10 + (h[5] >> 3));
        window = base + base / 8 * (h[5] & 7u);
    }
    if (window <= kMostZstdWindow)
        return true;
    refusal_ =
        "it needs a " + mebibytes(window) + " MiB window to decompress, more than the " +
        mebibytes(kMostZstdWindow) +
        " MiB this program allows: decompress it first with zstd -d --memory=" + mebibytes(window) +
        "MB and open the raw image";
    return false;
}

} // namespace vandrelle::images
