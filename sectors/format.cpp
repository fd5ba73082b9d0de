// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "format.h"

#include "backends.h"
#include "disk.h"

#include "byteorder.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

namespace vandrelle {

namespace {

using namespace std::string_view_literals;

// How a format is taken: read, or refused with what to do instead.
struct FormatRow {
    Format format;
    std::string_view name;
    std::string_view words;        // what it is, for messages
    std::string_view refusal = {}; // after the words when it is not read; empty when it is
};

constexpr std::string_view kConvert =
    ", which is not read: convert it into a raw image first ('qemu-img convert -O raw')";
constexpr std::string_view kTakeOut = ", not a disk image: take the disk image out of it first";

// One row per format, in the enum's order.
constexpr FormatRow kFormats[] = {
    {.format = Format::Raw, .name = "raw", .words = "a raw disk image"},
    {.format = Format::Dump, .name = "dump", .words = "a two-sector dump"},
    {.format = Format::Vhd, .name = "vhd", .words = "a VHD image"},
    {.format = Format::Vhdx, .name = "vhdx", .words = "a VHDX image"},
    {.format = Format::Vmdk, .name = "vmdk", .words = "a VMDK image"},
    {.format = Format::Qcow, .name = "qcow", .words = "a qcow image"},
    {.format = Format::Qcow2, .name = "qcow2", .words = "a qcow2 image"},
    {.format = Format::Vdi, .name = "vdi", .words = "a VDI image"},
    {.format = Format::E01, .name = "e01", .words = "an EnCase (E01) image"},
    {.format = Format::Bochs, .name = "bochs", .words = "a Bochs disk image"},
    {.format = Format::RawGz, .name = "raw+gz", .words = "a gzip stream"},
    {.format = Format::RawXz, .name = "raw+xz", .words = "an xz stream"},
    {.format = Format::RawZst, .name = "raw+zst", .words = "a zstd stream"},
    {.format = Format::RawBz2, .name = "raw+bz2", .words = "a bzip2 stream"},
    {.format = Format::RawLz4, .name = "raw+lz4", .words = "an lz4 stream"},
    {.format = Format::RawLz, .name = "raw+lz", .words = "an lzip stream"},
    {.format = Format::RawLzma, .name = "raw+lzma", .words = "an lzma stream"},
    {.format = Format::RawZ, .name = "raw+Z", .words = "a compress (.Z) stream"},
    {.format = Format::RawSplit, .name = "raw+split", .words = "a raw image in parts"},
    {.format = Format::Clonezilla, .name = "clonezilla", .words = "a Clonezilla image folder"},
    // lzop is decompressed by no library here (libarchive would run the lzop program).
    {.format = Format::Lzop,
     .name = "lzop",
     .words = "an lzop stream",
     .refusal = ", which is not read: decompress it first ('lzop -d')"},
    {.format = Format::Qed,
     .name = "qed",
     .words = "a QED image (QEMU enhanced disk)",
     .refusal = kConvert},
    {.format = Format::Parallels,
     .name = "parallels",
     .words = "a Parallels disk image",
     .refusal = kConvert},
    {.format = Format::Luks,
     .name = "luks",
     .words = "a LUKS encrypted volume",
     .refusal = ", which is not read: unlock it first ('cryptsetup open') and name the "
                "unlocked device"},
    {.format = Format::Dmg,
     .name = "dmg",
     .words = "an Apple disk image (DMG)",
     .refusal = ", not the disk of a PC"},
    {.format = Format::Zip, .name = "zip", .words = "a Zip archive", .refusal = kTakeOut},
    {.format = Format::SevenZip, .name = "7z", .words = "a 7-Zip archive", .refusal = kTakeOut},
    {.format = Format::Tar, .name = "tar", .words = "a tar archive", .refusal = kTakeOut},
    {.format = Format::Cpio, .name = "cpio", .words = "a cpio archive", .refusal = kTakeOut},
    {.format = Format::Ar, .name = "ar", .words = "an ar archive", .refusal = kTakeOut},
    {.format = Format::Rar, .name = "rar", .words = "a RAR archive", .refusal = kTakeOut},
    {.format = Format::Iso9660,
     .name = "iso9660",
     .words = "an ISO 9660 CD image",
     .refusal = ", not a hard disk image"},
    {.format = Format::Squashfs,
     .name = "squashfs",
     .words = "a squashfs file system",
     .refusal = ", not a disk image"},
};

constexpr bool rowsFollowTheEnum() {
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        if (static_cast<std::size_t>(kFormats[i].format) != i)
            return false;
    }
    return true;
}
static_assert(rowsFollowTheEnum(), "kFormats must list the formats in the enum's order");

constexpr Format kContainers[] = {
    Format::Vhd,    Format::Vhdx,     Format::Vmdk,       Format::Qcow,  Format::Qcow2,
    Format::Vdi,    Format::E01,      Format::Bochs,      Format::RawGz, Format::RawXz,
    Format::RawZst, Format::RawBz2,   Format::RawLz4,     Format::RawLz, Format::RawLzma,
    Format::RawZ,   Format::RawSplit, Format::Clonezilla,
};

// A Clonezilla image is a folder, told by the files it holds: no file's bytes
// are read as one, so --format does not take its name.
constexpr Format kFolders[] = {Format::Clonezilla};

constexpr Format kRead[] = {
    Format::Raw,   Format::Dump,    Format::Vhd,    Format::Vhdx,     Format::Vmdk,
    Format::Qcow,  Format::Qcow2,   Format::Vdi,    Format::E01,      Format::Bochs,
    Format::RawGz, Format::RawXz,   Format::RawZst, Format::RawBz2,   Format::RawLz4,
    Format::RawLz, Format::RawLzma, Format::RawZ,   Format::RawSplit,
};

constexpr bool readRowsHaveNoRefusal() {
    for (const auto& read : {std::span<const Format>(kRead), std::span<const Format>(kFolders)}) {
        for (const Format f : read) {
            if (!kFormats[static_cast<std::size_t>(f)].refusal.empty())
                return false;
        }
    }
    std::size_t refused = 0;
    for (const FormatRow& row : kFormats)
        refused += row.refusal.empty() ? 0u : 1u;
    return refused + std::size(kRead) + std::size(kFolders) == std::size(kFormats);
}
static_assert(readRowsHaveNoRefusal(),
              "a format is either read (in kRead or kFolders) or has a refusal");

using Bytes = std::span<const std::uint8_t>;

bool sameBytes(Bytes bytes, std::string_view text) {
    return std::ranges::equal(
        bytes, text, [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// What a signature looks at.
struct Ends {
    Bytes head, tail;
    std::uint64_t size; // for the whole-file checks alone, which only a dump's size asks for
    // Bytes [at, at + n) of the head, when the head holds them.
    [[nodiscard]] bool has(std::size_t at, std::size_t n) const {
        return head.size() >= at && head.size() - at >= n;
    }
};

// --- confirming a short magic number ------------------------------------------

// gzip's flag byte keeps its top three bits clear.
bool gzipFlags(const Ends& e) {
    return e.has(3, 1) && (e.head[3] & 0xE0) == 0;
}

// bzip2 has only three fixed bytes; the block size digit and the first
// block's (or the empty stream's) magic make a chance match unlikely.
bool bzip2Block(const Ends& e) {
    constexpr std::string_view kBlock{"\x31\x41\x59\x26\x53\x59", 6};
    constexpr std::string_view kEnd{"\x17\x72\x45\x38\x50\x90", 6};
    if (!e.has(0, 10) || e.head[3] < '1' || e.head[3] > '9')
        return false;
    const auto magic = e.head.subspan(4, 6);
    return sameBytes(magic, kBlock) || sameBytes(magic, kEnd);
}

// An lz4 frame descriptor: version 01, the reserved bits clear, a block size
// of 64 KiB to 4 MiB.
bool lz4Descriptor(const Ends& e) {
    if (!e.has(4, 3))
        return false;
    const std::uint8_t flags = e.head[4], block = e.head[5];
    return flags >> 6 == 1 && (flags & 0x02) == 0 && (block & 0x8F) == 0 && (block >> 4) >= 4;
}

// lz4's legacy format (lz4 -l): a first block no larger than 8 MiB compresses to.
bool lz4LegacyBlock(const Ends& e) {
    return e.has(4, 4) && le32(e.head, 4) != 0 && le32(e.head, 4) <= 8421504;
}

constexpr std::string_view kZstdMagic = "\x28\xb5\x2f\xfd"sv;
constexpr std::string_view kLz4Magic = "\x04\x22\x4d\x18"sv;

// zstd and lz4 streams may begin with skippable frames (pzstd writes one
// with the sizes of its frames): the stream is told by the frame after them.
// Frames that run past the head are taken for zstd's, the usual writer.
bool afterSkippableFrames(const Ends& e, std::string_view magic) {
    std::size_t at = 0;
    while (e.has(at, 8) && (e.head[at] & 0xF0) == 0x50 &&
           sameBytes(e.head.subspan(at + 1, 3), "\x2a\x4d\x18"sv)) {
        const std::uint64_t next = std::uint64_t{at} + 8 + le32(e.head, at + 4);
        if (next + 4 > e.head.size())
            return magic == kZstdMagic;
        at = static_cast<std::size_t>(next);
    }
    return at != 0 && e.has(at, 4) && sameBytes(e.head.subspan(at, 4), magic);
}

bool skippedToZstd(const Ends& e) {
    return afterSkippableFrames(e, kZstdMagic);
}

bool skippedToLz4(const Ends& e) {
    return afterSkippableFrames(e, kLz4Magic);
}

// lzip: version 1 (0 in the oldest), a dictionary of 4 KiB to 512 MiB.
bool lzipHeader(const Ends& e) {
    return e.has(4, 2) && e.head[4] <= 1 && (e.head[5] & 0x1F) >= 12 && (e.head[5] & 0x1F) <= 29;
}

// The .lzma header (xz --format=lzma) has no magic number, only 13 bytes
// that its writers fill alike: properties lc + lp <= 4, a dictionary size of
// 2^n or 2^n + 2^(n-1), an uncompressed size that is unknown (all ones) or
// plausible.
bool lzmaHeader(const Ends& e) {
    if (!e.has(0, 13) || e.head[0] >= 9 * 5 * 5)
        return false;
    const unsigned lc = e.head[0] % 9, lp = e.head[0] / 9 % 5;
    const std::uint32_t dictionary = le32(e.head, 1);
    const std::uint32_t high = std::bit_floor(dictionary);
    const std::uint64_t size = le64(e.head, 5);
    return lc + lp <= 4 && dictionary >= 4096 &&
           (dictionary == high || dictionary - high == high >> 1) &&
           (size == ~std::uint64_t{0} || size < std::uint64_t{1} << 48);
}

// compress: a code width of 9 to 16 bits, the two unused flag bits clear.
bool compressFlags(const Ends& e) {
    return e.has(2, 1) && (e.head[2] & 0x60) == 0 && (e.head[2] & 0x1F) >= 9 &&
           (e.head[2] & 0x1F) <= 16;
}

// QED: a cluster of 4 KiB to 64 MiB, a table of 1 to 16 clusters, powers of two.
bool qedHeader(const Ends& e) {
    if (!e.has(4, 8))
        return false;
    const std::uint32_t cluster = le32(e.head, 4), table = le32(e.head, 8);
    return std::has_single_bit(cluster) && cluster >= 4096 && cluster <= (64u << 20) &&
           std::has_single_bit(table) && table <= 16;
}

bool luksVersion(const Ends& e) {
    return e.has(6, 2) && (e.head[6] == 0 && (e.head[7] == 1 || e.head[7] == 2));
}

bool bochsRedolog(const Ends& e) {
    return e.has(32, 8) && sameBytes(e.head.subspan(32, 8), "Redolog\0"sv);
}

// Bochs's sparse images: version 1 or 2.
bool bochsSparseVersion(const Ends& e) {
    return e.has(4, 4) && (le32(e.head, 4) == 1 || le32(e.head, 4) == 2);
}

// The version needed to extract, which no zip writer sets past 6.3.
bool zipVersion(const Ends& e) {
    return e.has(4, 1) && e.head[4] <= 63;
}

bool sevenZipVersion(const Ends& e) {
    return e.has(6, 1) && e.head[6] == 0;
}

// A tar header's checksum: its bytes summed, the checksum field taken as
// spaces, written in octal.
bool tarChecksum(const Ends& e) {
    constexpr std::size_t kChecksum = 148, kHeader = 512;
    if (!e.has(0, kHeader))
        return false;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kHeader; ++i)
        sum += i >= kChecksum && i < kChecksum + 8 ? std::uint32_t{' '} : e.head[i];
    std::uint32_t stored = 0;
    std::size_t i = kChecksum, digits = 0;
    while (i < kChecksum + 8 && e.head[i] == ' ')
        ++i;
    for (; i < kChecksum + 8 && e.head[i] >= '0' && e.head[i] <= '7'; ++i, ++digits)
        stored = stored * 8 + (e.head[i] - std::uint32_t{'0'});
    const bool ended = i == kChecksum + 8 || e.head[i] == 0 || e.head[i] == ' ';
    return digits > 0 && ended && stored == sum && e.head[0] != 0;
}

// A binary cpio header (Debian's cpio writes these by default): a file
// type in its mode, and a name that ends with its NUL where its size says.
bool cpioBinary(const Ends& e, bool bigEndian) {
    constexpr std::size_t kHeader = 26;
    if (!e.has(0, kHeader))
        return false;
    const auto field = [&](std::size_t at) {
        return bigEndian ? static_cast<std::uint16_t>(e.head[at] << 8 | e.head[at + 1])
                         : le16(e.head, at);
    };
    const unsigned type = field(6) & 0170000u;
    const std::size_t nameSize = field(20);
    constexpr unsigned kTypes[] = {0100000, 0040000, 0120000, 0020000, 0060000, 0010000, 0140000};
    if (std::ranges::find(kTypes, type) == std::end(kTypes) || nameSize == 0 ||
        !e.has(kHeader, nameSize))
        return false;
    const Bytes name = e.head.subspan(kHeader, nameSize);
    return name.back() == 0 && std::ranges::find(name.first(nameSize - 1), 0) == name.end() - 1;
}

bool cpioLittleEndian(const Ends& e) {
    return cpioBinary(e, false);
}

bool cpioBigEndian(const Ends& e) {
    return cpioBinary(e, true);
}

// The primary (or boot record) volume descriptor of version 1 at 32 KiB.
bool isoDescriptor(const Ends& e) {
    constexpr std::size_t kDescriptor = 16 * 2048;
    if (!e.has(kDescriptor, 7))
        return false;
    const std::uint8_t type = e.head[kDescriptor];
    return (type <= 3 || type == 0xFF) && e.head[kDescriptor + 6] == 1;
}

bool squashfsVersion(const Ends& e) {
    return e.has(28, 2) && le16(e.head, 28) == 4;
}

// A DMG's trailer: version 4, 512 bytes long.
bool dmgTrailer(const Ends& e) {
    return e.tail.size() >= 512 && be32(e.tail, e.tail.size() - 508) == 4 &&
           be32(e.tail, e.tail.size() - 504) == 512;
}

// --- a whole file in 1,024 bytes ----------------------------------------------

// The magic number and its confirmation leave no doubt.
bool byMagic(const Ends&) {
    return true;
}

// An empty VDI of up to 128 MiB: header version 1.1 of a plausible size
// (qemu-img and VirtualBox write 0x180), a known image type, and the block
// map after the header and inside the file.
bool wholeVdi(const Ends& e) {
    if (!e.has(0, 0x188))
        return false;
    const std::uint32_t type = le32(e.head, 0x4C), mapAt = le32(e.head, 0x154),
                        dataAt = le32(e.head, 0x158), blocks = le32(e.head, 0x180);
    const std::uint32_t headerSize = le32(e.head, 0x48);
    return le32(e.head, 0x44) == 0x00010001 && headerSize >= 0x140 && headerSize <= 0x200 &&
           type >= 1 && type <= 4 && mapAt >= 0x48 + headerSize && mapAt <= e.size &&
           (e.size - mapAt) / 4 >= blocks && dataAt <= e.size;
}

// An empty qcow with a long backing file name: clusters of 512 bytes to
// 64 KiB, and the L1 table inside the file.
bool wholeQcow(const Ends& e) {
    if (!e.has(0, 48))
        return false;
    const std::uint8_t clusterBits = e.head[32], l2Bits = e.head[33];
    const std::uint64_t l1At = be64(e.head, 40), disk = be64(e.head, 24);
    if (clusterBits < 9 || clusterBits > 16 || l2Bits < 6 || l2Bits > 16 || l1At > e.size)
        return false;
    const std::uint64_t entrySpan = std::uint64_t{1} << (clusterBits + l2Bits);
    const std::uint64_t l1Entries = disk / entrySpan + (disk % entrySpan != 0);
    return (e.size - l1At) / 8 >= l1Entries;
}

// A fixed VHD of one sector: the sector, then a footer that checks out.
bool vhdFooterChecks(Bytes footer);
bool wholeFixedVhd(const Ends& e) {
    return e.tail.size() == 512 && vhdFooterChecks(e.tail) && be32(e.tail, 60) == 2 &&
           be64(e.tail, 48) == e.size - 512;
}

bool wholeDescriptor(const Ends& e) {
    const std::string_view text(reinterpret_cast<const char*>(e.head.data()), e.head.size());
    return text.find("\ncreateType=") != std::string_view::npos ||
           text.find("\ncreateType =") != std::string_view::npos;
}

bool wholeGzip(const Ends& e) {
    if (!e.has(0, 10))
        return false;
    const std::uint8_t extra = e.head[8], system = e.head[9];
    return (extra == 0 || extra == 2 || extra == 4) && (system <= 13 || system == 255);
}

// xz: no stream flags but a check type that exists, and the footer's magic at the end.
bool wholeXz(const Ends& e) {
    if (!e.has(0, 8) || e.tail.size() < 2)
        return false;
    const std::uint8_t check = e.head[7];
    return e.head[6] == 0 && (check == 0 || check == 1 || check == 4 || check == 10) &&
           sameBytes(e.tail.last(2), "YZ");
}

// zstd: the frame header's reserved bit clear.
bool wholeZstd(const Ends& e) {
    return e.has(4, 1) && (e.head[4] & 0x08) == 0;
}

// lzip: the member's trailer gives its size, the whole file's.
bool wholeLzip(const Ends& e) {
    return e.tail.size() >= 20 && le64(e.tail, e.tail.size() - 8) == e.size;
}

// zip: the end of the central directory lies in the last bytes.
bool wholeZip(const Ends& e) {
    const std::string_view tail(reinterpret_cast<const char*>(e.tail.data()), e.tail.size());
    return tail.find("PK\x05\x06"sv) != std::string_view::npos;
}

// cpio: the last entry is the trailer.
bool wholeCpio(const Ends& e) {
    const std::string_view head(reinterpret_cast<const char*>(e.head.data()), e.head.size());
    return head.find("TRAILER!!!"sv) != std::string_view::npos;
}

// ar: the first member's header ends where it should.
bool wholeAr(const Ends& e) {
    return e.has(66, 2) && e.head[66] == '`' && e.head[67] == '\n';
}

bool wholeBochs(const Ends& e) {
    if (!e.has(48, 9))
        return false;
    const Bytes subtype = e.head.subspan(48, 9);
    return sameBytes(subtype, "Growing\0\0"sv) || sameBytes(subtype, "Undoable\0"sv) ||
           sameBytes(subtype, "Volatile\0"sv);
}

enum class From { Start, End };

struct Signature {
    Format format;
    From from = From::Start;
    std::size_t offset = 0; // from the start, or back from the end
    std::string_view magic = {};
    bool (*confirm)(const Ends&) = nullptr;
    // Set for a format whose smallest file fits in 1,024 bytes: whether such
    // a file is a whole one, its header checked beyond the magic number.
    bool (*whole)(const Ends&) = nullptr;
};

// Looked at in this order; the first that matches wins. A tar header, with
// its checksum, is surer than any four-byte magic in the name it starts
// with. Signatures at the start come before those at the end: a VHD footer
// is guest data at the end of anything else.
constexpr Signature kSignatures[] = {
    {.format = Format::Tar, .offset = 257, .magic = "ustar", .confirm = tarChecksum},
    {.format = Format::Tar, .confirm = tarChecksum}, // the old format, without a magic
    {.format = Format::Vhdx, .magic = "vhdxfile"},
    {.format = Format::Vmdk, .magic = "KDMV"}, // sparse extent with its descriptor inside
    {.format = Format::Vmdk, .magic = "COWD"}, // ESX sparse extent
    {.format = Format::Vmdk, .magic = "# Disk DescriptorFile", .whole = wholeDescriptor},
    {.format = Format::Qcow, .magic = "QFI\xfb\0\0\0\1"sv, .whole = wholeQcow},
    {.format = Format::Qcow2, .magic = "QFI\xfb\0\0\0\2"sv},
    {.format = Format::Qcow2, .magic = "QFI\xfb\0\0\0\3"sv},
    {.format = Format::Vdi, .offset = 0x40, .magic = "\x7f\x10\xda\xbe", .whole = wholeVdi},
    {.format = Format::E01, .magic = "EVF\x09\x0d\x0a\xff\x00"sv},
    {.format = Format::RawGz, .magic = "\x1f\x8b\x08", .confirm = gzipFlags, .whole = wholeGzip},
    {.format = Format::RawXz,
     .magic = "\xfd"
              "7zXZ\0"sv,
     .whole = wholeXz},
    {.format = Format::RawZst, .magic = kZstdMagic, .whole = wholeZstd},
    {.format = Format::RawZst, .confirm = skippedToZstd, .whole = byMagic},
    {.format = Format::RawBz2, .magic = "BZh", .confirm = bzip2Block, .whole = byMagic},
    {.format = Format::RawLz4, .magic = kLz4Magic, .confirm = lz4Descriptor, .whole = byMagic},
    {.format = Format::RawLz4, .confirm = skippedToLz4, .whole = byMagic},
    {.format = Format::RawLz4,
     .magic = "\x02\x21\x4c\x18",
     .confirm = lz4LegacyBlock,
     .whole = byMagic},
    {.format = Format::RawLz, .magic = "LZIP", .confirm = lzipHeader, .whole = wholeLzip},
    {.format = Format::RawLzma, .confirm = lzmaHeader, .whole = byMagic},
    {.format = Format::RawZ, .magic = "\x1f\x9d", .confirm = compressFlags, .whole = byMagic},
    {.format = Format::Lzop, .magic = "\x89LZO\0\r\n\x1a\n"sv, .whole = byMagic},
    {.format = Format::Qed, .magic = "QED\0"sv, .confirm = qedHeader},
    {.format = Format::Parallels, .magic = "WithoutFreeSpace"},
    {.format = Format::Parallels, .magic = "WithouFreSpacExt"},
    {.format = Format::Luks, .magic = "LUKS\xba\xbe", .confirm = luksVersion},
    {.format = Format::Bochs,
     .magic = "Bochs Virtual HD Image\0"sv,
     .confirm = bochsRedolog,
     .whole = wholeBochs},
    {.format = Format::Bochs, .magic = "\xce\x8a\x46\x02", .confirm = bochsSparseVersion},
    {.format = Format::Zip, .magic = "PK\x03\x04", .confirm = zipVersion, .whole = wholeZip},
    {.format = Format::Zip, .magic = "PK\x05\x06", .whole = byMagic},            // an empty one
    {.format = Format::Zip, .magic = "PK\x07\x08PK\x03\x04", .whole = wholeZip}, // split
    {.format = Format::SevenZip,
     .magic = "7z\xbc\xaf\x27\x1c",
     .confirm = sevenZipVersion,
     .whole = byMagic},
    {.format = Format::Cpio, .magic = "070707", .whole = wholeCpio},
    {.format = Format::Cpio, .magic = "070701", .whole = wholeCpio},
    {.format = Format::Cpio, .magic = "070702", .whole = wholeCpio},
    {.format = Format::Cpio, .magic = "\xc7\x71", .confirm = cpioLittleEndian, .whole = wholeCpio},
    {.format = Format::Cpio, .magic = "\x71\xc7", .confirm = cpioBigEndian, .whole = wholeCpio},
    {.format = Format::Ar, .magic = "!<arch>\n", .whole = wholeAr},
    {.format = Format::Ar, .magic = "!<thin>\n", .whole = wholeAr},
    {.format = Format::Rar, .magic = "Rar!\x1a\x07\x00"sv, .whole = byMagic},
    {.format = Format::Rar, .magic = "Rar!\x1a\x07\x01\x00"sv, .whole = byMagic},
    {.format = Format::Squashfs, .magic = "hsqs", .confirm = squashfsVersion},
    {.format = Format::Iso9660, .offset = 32769, .magic = "CD001", .confirm = isoDescriptor},
    {.format = Format::Vhd, .magic = "conectix"}, // a dynamic VHD's copy of its footer
    {.format = Format::Vhd,
     .from = From::End,
     .offset = 512,
     .magic = "conectix",
     .whole = wholeFixedVhd},
    {.format = Format::Dmg,
     .from = From::End,
     .offset = 512,
     .magic = "koly",
     .confirm = dmgTrailer},
};

bool matches(const Signature& s, const Ends& e) {
    Bytes where = e.head;
    std::size_t at = s.offset;
    if (s.from == From::End) {
        if (e.tail.size() < s.offset)
            return false;
        where = e.tail;
        at = e.tail.size() - s.offset;
    }
    if (where.size() < at || where.size() - at < s.magic.size())
        return false;
    if (!sameBytes(where.subspan(at, s.magic.size()), s.magic))
        return false;
    return s.confirm == nullptr || s.confirm(e);
}

constexpr std::string_view kVhdCookie = "conectix";
constexpr std::size_t kVhdFooterSize = 512;

bool isVhdFooter(Bytes b) {
    return b.size() >= kVhdFooterSize && sameBytes(b.first(kVhdCookie.size()), kVhdCookie);
}

// The ones' complement of the sum of the footer's bytes, the checksum field
// (offset 64) left out.
bool vhdFooterChecks(Bytes footer) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kVhdFooterSize; ++i) {
        if (i < 64 || i >= 68)
            sum += footer[i];
    }
    return ~sum == be32(footer, 64);
}

// libvhdi reads the footer at the end, and does not check its checksum.
std::string vhdProblem(Bytes tail) {
    if (!isVhdFooter(tail))
        return "its footer at the end is missing (cut short?)";
    const Bytes footer = tail.last(kVhdFooterSize);
    if (!vhdFooterChecks(footer))
        return "its footer fails its checksum (damaged)";
    switch (be32(footer, 60)) {
    case 2: // fixed
    case 3: // dynamic
    case 4: // differencing: read through its parent
        return {};
    default:
        return "its disk type " + std::to_string(be32(footer, 60)) +
               " is not fixed, dynamic or differencing";
    }
}

} // namespace

std::string_view formatName(Format format) {
    return kFormats[static_cast<std::size_t>(format)].name;
}

std::string_view formatWords(Format format) {
    return kFormats[static_cast<std::size_t>(format)].words;
}

bool isCompressed(Format format) {
    return format >= Format::RawGz && format <= Format::RawZ;
}

bool isArchive(Format format) {
    return format == Format::Zip || format == Format::SevenZip || format == Format::Tar ||
           format == Format::Rar;
}

std::span<const Format> containerFormats() {
    return kContainers;
}

std::span<const Format> readFormats() {
    return kRead;
}

std::optional<Format> readFormatNamed(std::string_view name) {
    for (const Format f : kRead) {
        if (formatName(f) == name)
            return f;
    }
    return std::nullopt;
}

std::string readFormatList() {
    std::string list;
    for (const Format f : kRead) {
        if (!list.empty())
            list += ", ";
        list += formatName(f);
    }
    return list;
}

std::string refusal(Format format) {
    const FormatRow& row = kFormats[static_cast<std::size_t>(format)];
    if (row.refusal.empty())
        return {};
    return std::string(row.words) + std::string(row.refusal);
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
    if (size != kDumpSize)
        return detectDiskFormat(head, tail);
    const Ends ends{.head = head, .tail = tail, .size = size};
    for (const Signature& s : kSignatures) {
        if (s.whole != nullptr && matches(s, ends) && s.whole(ends))
            return s.format;
    }
    return Format::Dump;
}

Format detectDiskFormat(Bytes head, Bytes tail) {
    const Ends ends{.head = head, .tail = tail, .size = 0};
    for (const Signature& s : kSignatures) {
        if (matches(s, ends))
            return s.format;
    }
    return Format::Raw;
}

bool hasBootSignature(Bytes head) {
    return head.size() >= 512 && head[510] == 0x55 && head[511] == 0xAA;
}

std::string containerProblem(Format format, Bytes /*head*/, Bytes tail) {
    switch (format) {
    case Format::Vhd:
        return vhdProblem(tail);
    default:
        return {};
    }
}

} // namespace vandrelle
