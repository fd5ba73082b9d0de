// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "format.h"

#include "backends.h"
#include "disk.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

namespace vandrelle {

namespace {

struct FormatRow {
    Format format;
    std::string_view name;
};

// One row per format, in the enum's order.
constexpr FormatRow kFormats[] = {
    {Format::Raw, "raw"},
    {Format::Dump, "dump"},
    {Format::Vhd, "vhd"},
    {Format::Vhdx, "vhdx"},
    {Format::Vmdk, "vmdk"},
    {Format::Qcow, "qcow"},
    {Format::Qcow2, "qcow2"},
    {Format::Vdi, "vdi"},
    {Format::E01, "e01"},
    {Format::RawGz, "raw+gz"},
    {Format::RawXz, "raw+xz"},
    {Format::RawZst, "raw+zst"},
    {Format::RawBz2, "raw+bz2"},
    {Format::RawSplit, "raw+split"},
    {Format::Clonezilla, "clonezilla"},
};

constexpr bool rowsFollowTheEnum() {
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        if (static_cast<std::size_t>(kFormats[i].format) != i)
            return false;
    }
    return true;
}
static_assert(rowsFollowTheEnum(), "kFormats must list the formats in the enum's order");

constexpr Format kContainers[] = {Format::Vhd,   Format::Vhdx,   Format::Vmdk,  Format::Qcow,
                                  Format::Qcow2, Format::Vdi,    Format::E01,   Format::RawGz,
                                  Format::RawXz, Format::RawZst, Format::RawBz2};

using Bytes = std::span<const std::uint8_t>;

bool sameBytes(Bytes bytes, std::string_view text) {
    return std::ranges::equal(
        bytes, text, [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// bzip2 has only three fixed bytes; the block size digit and the first
// block's (or the empty stream's) magic make a chance match unlikely.
bool confirmBzip2(Bytes head) {
    constexpr std::string_view kBlock{"\x31\x41\x59\x26\x53\x59", 6};
    constexpr std::string_view kEnd{"\x17\x72\x45\x38\x50\x90", 6};
    if (head.size() < 10 || head[3] < '1' || head[3] > '9')
        return false;
    const auto magic = head.subspan(4, 6);
    return sameBytes(magic, kBlock) || sameBytes(magic, kEnd);
}

// gzip's flag byte keeps its top three bits clear.
bool confirmGzip(Bytes head) {
    return head.size() > 3 && (head[3] & 0xE0) == 0;
}

enum class From { Start, End };

struct Signature {
    Format format;
    From from;
    std::size_t offset; // from the start, or back from the end
    std::string_view magic;
    bool (*confirm)(Bytes head) = nullptr;
};

// Looked at in this order; the first that matches wins. Signatures at the
// start come first: a VHD footer is guest data at the end of anything else.
constexpr Signature kSignatures[] = {
    {Format::Vhdx, From::Start, 0, "vhdxfile"},
    {Format::Vmdk, From::Start, 0, "KDMV"}, // sparse extent with its descriptor inside
    {Format::Vmdk, From::Start, 0, "COWD"}, // ESX sparse extent
    {Format::Vmdk, From::Start, 0, "# Disk DescriptorFile"},
    {Format::Qcow, From::Start, 0, {"QFI\xfb\0\0\0\1", 8}},
    {Format::Qcow2, From::Start, 0, {"QFI\xfb\0\0\0\2", 8}},
    {Format::Qcow2, From::Start, 0, {"QFI\xfb\0\0\0\3", 8}},
    {Format::Vdi, From::Start, 0x40, "\x7f\x10\xda\xbe"}, // 0xbeda107f, little-endian
    {Format::E01, From::Start, 0, {"EVF\x09\x0d\x0a\xff\x00", 8}},
    {Format::RawGz, From::Start, 0, "\x1f\x8b\x08", confirmGzip},
    {Format::RawXz,
     From::Start,
     0,
     {"\xfd"
      "7zXZ\0",
      6}},
    {Format::RawZst, From::Start, 0, "\x28\xb5\x2f\xfd"},
    {Format::RawBz2, From::Start, 0, "BZh", confirmBzip2},
    {Format::Vhd, From::Start, 0, "conectix"}, // a dynamic VHD's copy of its footer
    {Format::Vhd, From::End, 512, "conectix"},
};

bool matches(const Signature& s, Bytes head, Bytes tail) {
    Bytes where = head;
    std::size_t at = s.offset;
    if (s.from == From::End) {
        if (tail.size() < s.offset)
            return false;
        where = tail;
        at = tail.size() - s.offset;
    }
    if (where.size() < at || where.size() - at < s.magic.size())
        return false;
    if (!sameBytes(where.subspan(at, s.magic.size()), s.magic))
        return false;
    return s.confirm == nullptr || s.confirm(head);
}

std::uint32_t be32(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
}

std::uint64_t be64(Bytes b, std::size_t at) {
    return std::uint64_t{be32(b, at)} << 32 | be32(b, at + 4);
}

std::string hex(std::uint64_t v) {
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), v, 16).ptr;
    return "0x" + std::string(std::begin(digits), end);
}

constexpr std::string_view kVhdCookie = "conectix";
constexpr std::size_t kVhdFooterSize = 512;

bool isVhdFooter(Bytes b) {
    return b.size() >= kVhdFooterSize && sameBytes(b.first(kVhdCookie.size()), kVhdCookie);
}

// libvhdi reads the footer at the end, and does not check its checksum: the
// ones' complement of the sum of its bytes, the checksum field (offset 64)
// left out.
std::string vhdProblem(Bytes tail) {
    if (!isVhdFooter(tail))
        return "its footer at the end is missing (cut short?)";
    const Bytes footer = tail.last(kVhdFooterSize);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kVhdFooterSize; ++i) {
        if (i < 64 || i >= 68)
            sum += footer[i];
    }
    if (~sum != be32(footer, 64))
        return "its footer fails its checksum (damaged)";
    switch (be32(footer, 60)) {
    case 2: // fixed
    case 3: // dynamic
        return {};
    case 4:
        return "it is a differencing VHD, which records only the changes to a parent disk; "
               "differencing VHDs are not read: convert the chain into one image with the tool "
               "that made it";
    default:
        return "its disk type " + std::to_string(be32(footer, 60)) + " is not fixed or dynamic";
    }
}

// libqcow refuses these with "unsupported incompatible features flags"; say
// what they are and what to do.
std::string qcow2Problem(Bytes head) {
    constexpr std::size_t kVersion = 4, kIncompatible = 72, kHeaderLength = 100,
                          kCompressionType = 104;
    if (head.size() < kVersion + 4)
        return "its header is cut short";
    if (be32(head, kVersion) < 3)
        return {};
    if (head.size() < kHeaderLength + 4)
        return "its header is cut short";
    const std::uint64_t features = be64(head, kIncompatible);
    constexpr std::uint64_t kDirty = 1, kCorrupt = 2, kExternalData = 4, kCompressionTypeBit = 8,
                            kExtendedL2 = 16;
    if (features & kExternalData)
        return "it keeps its data in an external data file, which libqcow cannot read";
    if (features & kCompressionTypeBit) {
        const bool zstd = be32(head, kHeaderLength) > kCompressionType &&
                          head.size() > kCompressionType && head[kCompressionType] == 1;
        return std::string(zstd ? "its clusters are compressed with zstd"
                                : "its clusters use an unknown compression type") +
               ", which libqcow cannot read (only zlib): convert it with "
               "'qemu-img convert -O qcow2 -o compression_type=zlib'";
    }
    if (features & kExtendedL2)
        return "it uses extended L2 entries (subclusters), which libqcow cannot read: convert "
               "it with 'qemu-img convert -O qcow2 -o extended_l2=off'";
    if (features & ~(kDirty | kCorrupt))
        return "it uses features libqcow does not know (incompatible feature bits " +
               hex(features & ~(kDirty | kCorrupt)) + ")";
    return {};
}

} // namespace

std::string_view formatName(Format format) {
    return kFormats[static_cast<std::size_t>(format)].name;
}

bool isCompressed(Format format) {
    return format == Format::RawGz || format == Format::RawXz || format == Format::RawZst ||
           format == Format::RawBz2;
}

std::span<const Format> containerFormats() {
    return kContainers;
}

bool readEnds(int fd, std::uint64_t size, FileEnds& ends, std::string& error) {
    ends.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadSize)));
    ends.tail.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailSize)));
    for (auto [bytes, at] : {std::pair{&ends.head, std::uint64_t{0}},
                             std::pair{&ends.tail, size - ends.tail.size()}}) {
        if (!readSucceeded(readFully(fd, at, *bytes, error), "the file shrank while it was read",
                           error))
            return false;
    }
    return true;
}

Format detectFormat(Bytes head, Bytes tail, std::uint64_t size) {
    if (size == kDumpSize)
        return Format::Dump;
    for (const Signature& s : kSignatures) {
        if (matches(s, head, tail))
            return s.format;
    }
    return Format::Raw;
}

std::string containerProblem(Format format, Bytes head, Bytes tail) {
    switch (format) {
    case Format::Vhd:
        return vhdProblem(tail);
    case Format::Qcow2:
        return qcow2Problem(head);
    default:
        return {};
    }
}

} // namespace vandrelle
