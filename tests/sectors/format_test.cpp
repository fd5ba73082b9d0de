// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sector_builder.h"
#include "temp_dir.h"

#include "images/container.h"
#include "sectors/format.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vandrelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `size` bytes of `fill`, then `magic` at `at` (from the end when negative).
Bytes fileWith(std::size_t size, std::string_view magic, long at = 0, std::uint8_t fill = 0) {
    Bytes b(size, fill);
    // A negative `at` counts back from the end: with 40,000 bytes and -512 the magic starts at
    // 39,488. The magnitude must not exceed `size`, since the subtraction is unsigned and would
    // wrap.
    const std::size_t start = at < 0 ? size - static_cast<std::size_t>(-at) : std::size_t(at);
    // The checked `at()` throws when the magic runs past the end instead of growing the file, so
    // the size a test asks for is the size it gets.
    for (std::size_t i = 0; i < magic.size(); ++i)
        b.at(start + i) = static_cast<std::uint8_t>(magic[i]);
    return b;
}

// `width` bytes of `value` at `at`, big-endian as VHD and qcow2 keep them.
void putBigEndian(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) {
    // The first byte written takes the highest bits: width 4 shifts by 24, 16, 8 and 0, so the
    // value 2 becomes 00 00 00 02. Bits above `width` bytes are dropped silently.
    for (std::size_t i = 0; i < width; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// The mirror of putBigEndian, lowest byte first: 0x400 in 4 bytes becomes 00 04 00 00. The VDI
// fields and the size in an lzip trailer are kept this way.
void putLittleEndian(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Overwrites bytes in place and never lengthens `b`; writing past the end throws. A plain literal
// turns into a view that stops at its first NUL, so bytes holding a NUL need an explicit length or
// a std::string.
void put(Bytes& b, std::size_t at, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        b.at(at + i) = static_cast<std::uint8_t>(bytes[i]);
}

// `b` with `bytes` put at `at`.
Bytes with(Bytes b, std::size_t at, std::string_view bytes) {
    // `b` is the function's own copy, so calls can be nested to patch several offsets in one
    // expression while the caller's bytes stay as they were.
    put(b, at, bytes);
    return b;
}

// A tar header for "disk.img", its checksum right unless told otherwise,
// with the POSIX magic or (the old format) none.
Bytes tarHeader(std::size_t size, bool magic, bool goodChecksum = true) {
    // `size` must be at least 512: the checksum loop below reads a full header block through
    // unchecked indexing.
    Bytes b(size, 0);
    put(b, 0, "disk.img");
    put(b, 100, "0000644");
    put(b, 124, "00000100000");
    // The literal is split so that the version digits "00" are not swallowed by the \0 escape,
    // which would otherwise read as one octal NUL. The length of 8 is given because a view made
    // from the bare literal would end at that NUL.
    if (magic)
        put(b, 257,
            std::string_view("ustar\0"
                             "00",
                             8));
    // Tar defines the checksum with its own eight-byte field counted as spaces, so the spaces must
    // be in place before the sum is taken and the digits written only afterwards.
    put(b, 148, "        ");
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i)
        sum += b[i];
    // Six octal digits and the terminating NUL always fit: 512 bytes of 255 add up to 130,560,
    // which is 377000 in octal, and the deliberate error adds just 1.
    char octal[8];
    std::snprintf(octal, sizeof octal, "%06o", sum + (goodChecksum ? 0 : 1));
    put(b, 148, std::string_view(octal, 6));
    // The field ends up as six digits, a NUL and the one space left over from the filling above.
    b[154] = 0;
    return b;
}

// An empty VDI of 1,024 bytes as qemu-img makes one: header 1.1, a block map
// of `blocks` entries after it.
Bytes emptyVdi(std::uint32_t version = 0x00010001, std::uint32_t blocks = 64) {
    Bytes b = fileWith(1024, "<<< QEMU VM Virtual Disk Image >>>\n");
    put(b, 0x40, "\x7f\x10\xda\xbe");
    putLittleEndian(b, 0x44, version, 4);
    putLittleEndian(b, 0x48, 0x180, 4);
    putLittleEndian(b, 0x4C, 1, 4);
    // The block map starts at 0x200 and the data at 0x400, the end of the file. With 4 bytes an
    // entry, 64 blocks end at 0x300 and fit; 200 blocks need 800 bytes and would end at 1,312,
    // past the 1,024 there are.
    putLittleEndian(b, 0x154, 0x200, 4);
    putLittleEndian(b, 0x158, 0x400, 4);
    // The disk size has to agree with the block count and the 1 MiB block size: 64 blocks make 64
    // MiB. It is widened to 64 bits before the shift, so a count of 4,096 or more does not
    // overflow.
    putLittleEndian(b, 0x170, std::uint64_t{blocks} << 20, 8);
    putLittleEndian(b, 0x178, 1 << 20, 4);
    putLittleEndian(b, 0x180, blocks, 4);
    return b;
}

// Hands detectFormat what it takes: the two ends of the file and its full size. For a short file
// the head and the tail overlap or are both the whole file, and for an empty one both spans are
// empty, which first(0) and last(0) allow.
Format detect(const Bytes& file) {
    const std::size_t head = std::min(file.size(), kHeadSize);
    const std::size_t tail = std::min(file.size(), kTailSize);
    return detectFormat(std::span(file).first(head), std::span(file).last(tail), file.size());
}

// A VHD footer of `type`, its checksum right unless told otherwise.
Bytes vhdFooter(std::uint32_t type, bool goodChecksum = true, std::uint64_t diskSize = 0) {
    Bytes f = fileWith(512, "conectix");
    putBigEndian(f, 48, diskSize, 8);
    putBigEndian(f, 60, type, 4);
    // The sum is taken while the checksum field at 64 is still zero, which has the same effect as
    // leaving it out, as the VHD rule requires. The field then gets the complement of the sum, so
    // it must be written last; a later change to the footer would invalidate it.
    std::uint32_t sum = 0;
    for (const std::uint8_t b : f)
        sum += b;
    const std::uint32_t checksum = ~sum + (goodChecksum ? 0 : 1);
    putBigEndian(f, 64, checksum, 4);
    return f;
}

TEST(DetectFormat, ByMagicNumbersAlone) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        Bytes file;
        Format expected;
    };
    // Nothing but the last 512 bytes marks this file, as in a fixed VHD, where the disk's own data
    // comes first. Detection can find it only through the tail.
    Bytes vhd(40000, 0);
    const Bytes footer = vhdFooter(2);
    std::copy(footer.begin(), footer.end(), vhd.end() - 512);
    // Carries two valid marks, qcow2 at the start and a VHD footer at the end, to pin down which
    // one wins.
    Bytes qcowWithFooter = fileWith(40000, "QFI\xfb\0\0\0\3"s);
    std::copy(footer.begin(), footer.end(), qcowWithFooter.end() - 512);
    // Near misses sit beside the real formats, so a magic number with an impossible version, flag
    // or size must fall back to raw. Literals with a NUL inside carry the `s` suffix, or they
    // would be cut short there. Some are split after a hex escape because the next character is
    // itself a hex digit: "\xfd" followed by 7 would be read as one longer escape.
    const Row rows[] = {
        {"zeros", Bytes(40000, 0), Format::Raw},
        {"boot sector", fileWith(40000, "\xeb\x63\x90", 0, 0xF6), Format::Raw},
        {"vhd footer at the end", vhd, Format::Vhd},
        {"dynamic vhd copy at the start", fileWith(40000, "conectix"), Format::Vhd},
        {"vhdx", fileWith(40000, "vhdxfile"), Format::Vhdx},
        {"vmdk sparse", fileWith(40000, "KDMV"), Format::Vmdk},
        {"vmdk esx sparse", fileWith(40000, "COWD"), Format::Vmdk},
        {"vmdk descriptor", fileWith(300, "# Disk DescriptorFile\nversion=1\n"), Format::Vmdk},
        {"qcow", fileWith(40000, "QFI\xfb\0\0\0\1"s), Format::Qcow},
        {"qcow2 v2", fileWith(40000, "QFI\xfb\0\0\0\2"s), Format::Qcow2},
        {"qcow2 v3", fileWith(40000, "QFI\xfb\0\0\0\3"s), Format::Qcow2},
        {"qcow version 4", fileWith(40000, "QFI\xfb\0\0\0\4"s), Format::Raw},
        {"the start wins over a footer", qcowWithFooter, Format::Qcow2},
        {"vdi", fileWith(40000, "\x7f\x10\xda\xbe", 0x40), Format::Vdi},
        {"vdi signature elsewhere", fileWith(40000, "\x7f\x10\xda\xbe", 0x44), Format::Raw},
        {"e01", fileWith(5000, "EVF\x09\x0d\x0a\xff\x00"s), Format::E01},
        {"gzip", fileWith(900, "\x1f\x8b\x08\x00"s), Format::RawGz},
        {"gzip with reserved flags", fileWith(900, "\x1f\x8b\x08\xe0"s), Format::Raw},
        {"xz",
         fileWith(900, "\xfd"
                       "7zXZ\0"s),
         Format::RawXz},
        {"zstd", fileWith(900, "\x28\xb5\x2f\xfd"), Format::RawZst},
        {"bzip2", fileWith(900, "BZh91AY&SY"), Format::RawBz2},
        {"bzip2 empty stream", fileWith(900, "BZh9\x17\x72\x45\x38\x50\x90"), Format::RawBz2},
        {"bzip2 without its block", fileWith(900, "BZh9"), Format::Raw},
        {"bzip2 block size 0", fileWith(900, "BZh01AY&SY"), Format::Raw},
        // pzstd starts with a skippable frame that holds its frames' sizes.
        {"zstd after a skippable frame",
         fileWith(900, "\x50\x2a\x4d\x18\x04\0\0\0\x85\0\0\0\x28\xb5\x2f\xfd"s), Format::RawZst},
        {"lz4 after a skippable frame",
         fileWith(900, "\x5f\x2a\x4d\x18\0\0\0\0\x04\x22\x4d\x18\x64\x70"s), Format::RawLz4},
        {"a skippable frame before nothing known",
         fileWith(900, "\x50\x2a\x4d\x18\x04\0\0\0\x85\0\0\0QL 486"s), Format::Raw},
        {"a skippable frame longer than the head", fileWith(70000, "\x50\x2a\x4d\x18\0\0\1\0"s),
         Format::RawZst},
        {"lz4", fileWith(900, "\x04\x22\x4d\x18\x64\x70"), Format::RawLz4},
        {"lz4 of an unknown version", fileWith(900, "\x04\x22\x4d\x18\xa4\x70"), Format::Raw},
        {"lz4 legacy", fileWith(900, "\x02\x21\x4c\x18\x4d\x30\0\0"s), Format::RawLz4},
        {"lzip", fileWith(900, "LZIP\x01\x96"), Format::RawLz},
        {"lzip version 7", fileWith(900, "LZIP\x07\x96"), Format::Raw},
        {"lzma", fileWith(900, "\x5d\0\0\x80\0\xff\xff\xff\xff\xff\xff\xff\xff"s), Format::RawLzma},
        {"lzma of a known size", fileWith(900, "\x5d\0\0\x10\0\0\0\x30\0\0\0\0\0"s),
         Format::RawLzma},
        {"lzma-like with an odd dictionary",
         fileWith(900, "\x5d\x01\x02\x80\0\xff\xff\xff\xff\xff\xff\xff\xff"s), Format::Raw},
        {"boot code", fileWith(900, "\xfa\x33\xc0\x8e\xd0\xbc\0\x7c"s), Format::Raw},
        {"compress", fileWith(900, "\x1f\x9d\x90"), Format::RawZ},
        {"compress with unused flags", fileWith(900, "\x1f\x9d\xf0"), Format::Raw},
        {"lzop", fileWith(900, "\x89LZO\0\r\n\x1a\n"s), Format::Lzop},
        {"qed", fileWith(40000, "QED\0\0\0\1\0\4\0\0\0"s), Format::Qed},
        {"qed with a cluster of 3 bytes", fileWith(40000, "QED\0\3\0\0\0\4\0\0\0"s), Format::Raw},
        {"parallels", fileWith(40000, "WithoutFreeSpace"), Format::Parallels},
        {"parallels, the newer one", fileWith(40000, "WithouFreSpacExt"), Format::Parallels},
        {"luks", fileWith(40000, "LUKS\xba\xbe\0\1"s), Format::Luks},
        {"luks2", fileWith(40000, "LUKS\xba\xbe\0\2"s), Format::Luks},
        {"bochs", with(fileWith(40000, "Bochs Virtual HD Image"), 32, "Redolog"), Format::Bochs},
        {"bochs sparse", fileWith(40000, "\xce\x8a\x46\x02\2\0\0\0"s), Format::Bochs},
        {"bochs sparse of version 3", fileWith(40000, "\xce\x8a\x46\x02\3\0\0\0"s), Format::Raw},
        {"zip", fileWith(900, "PK\x03\x04\x14\0"s), Format::Zip},
        {"an empty zip", fileWith(22, "PK\x05\x06"), Format::Zip},
        {"7z", fileWith(900, "7z\xbc\xaf\x27\x1c\0\x04"s), Format::SevenZip},
        {"tar", tarHeader(10240, true), Format::Tar},
        {"old tar without its magic", tarHeader(10240, false), Format::Tar},
        {"tar whose checksum fails", tarHeader(10240, true, false), Format::Raw},
        {"cpio newc", fileWith(900, "070701"), Format::Cpio},
        {"cpio odc", fileWith(900, "070707"), Format::Cpio},
        // A regular file (mode 0100644) of a nine-byte name.
        {"cpio binary",
         with(with(with(fileWith(900, "\xc7\x71"), 6, "\xa4\x81"), 20, "\x09"), 26, "disk.img"),
         Format::Cpio},
        {"cpio-like without a file type", fileWith(900, "\xc7\x71"), Format::Raw},
        {"ar", fileWith(900, "!<arch>\n"), Format::Ar},
        {"rar 4", fileWith(900, "Rar!\x1a\x07\0"s), Format::Rar},
        {"rar 5", fileWith(900, "Rar!\x1a\x07\x01\0"s), Format::Rar},
        {"squashfs", with(fileWith(40000, "hsqs"), 28, "\x04"), Format::Squashfs},
        {"iso 9660",
         fileWith(40000,
                  "\x01"
                  "CD001\x01"s,
                  32768),
         Format::Iso9660},
        {"iso 9660 of an unknown version",
         fileWith(40000,
                  "\x01"
                  "CD001\x02"s,
                  32768),
         Format::Raw},
        {"dmg",
         [] {
             // The 512-byte trailer starts at 39,488. Its version, 4, follows the magic at offset
             // 4 (size - 508) and its own length, 512, at offset 8 (size - 504), both big-endian.
             Bytes b = fileWith(40000, "koly", -512);
             putBigEndian(b, b.size() - 508, 4, 4);
             putBigEndian(b, b.size() - 504, 512, 4);
             return b;
         }(),
         Format::Dmg},
        {"shorter than the magic", fileWith(3, "vhd"), Format::Raw},
        {"empty", Bytes(), Format::Raw},
    };
    // Names are compared rather than the enum values, so a failure prints "raw" or "qcow2" instead
    // of a number, and the row's own name says which case it was.
    for (const Row& r : rows)
        EXPECT_EQ(formatName(detect(r.file)), formatName(r.expected)) << r.name;
}

// A 1,024-byte file is a two-sector dump, whatever its first bytes, unless it
// is a whole file of a format that can be that small.
TEST(DetectFormat, ADumpUnlessAWholeSmallFile) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        Bytes file;
        Format expected;
    };
    Bytes descriptor = fileWith(1024, "# Disk DescriptorFile\nversion=1\nCID=fffffffe\n");
    put(descriptor, 44, "parentCID=ffffffff\ncreateType=\"monolithicFlat\"\n");
    // One 512-byte sector of data and a 512-byte footer fill the file exactly, which matches the
    // disk size of 512 in the footer.
    Bytes fixedVhd(1024, 0);
    const Bytes footer = vhdFooter(2, true, 512);
    std::copy(footer.begin(), footer.end(), fixedVhd.end() - 512);
    // The same layout with a footer that claims 4,096 bytes: such a file would be 4,608 bytes
    // long, so at 1,024 it can't be whole and counts as a dump.
    Bytes bigVhd(1024, 0);
    const Bytes bigFooter = vhdFooter(2, true, 4096);
    std::copy(bigFooter.begin(), bigFooter.end(), bigVhd.end() - 512);
    Bytes qcow = fileWith(1024, "QFI\xfb\0\0\0\1"s);
    putBigEndian(qcow, 24, 64 << 20, 8); // 64 MiB: 32 L1 entries of 2 MiB each
    // 12 cluster bits and 9 L2 bits give the 2 MiB an L1 entry covers, 2 to the power 21. The 32
    // entries of 8 bytes take 256 bytes from offset 512, ending at 768, inside the file.
    qcow[32] = 12;
    qcow[33] = 9;
    putBigEndian(qcow, 40, 512, 8);
    Bytes qcowPastEnd = qcow;
    // 1 TiB needs 524,288 L1 entries, a table of 4 MiB, so the header is well formed but the file
    // cannot hold what it describes.
    putBigEndian(qcowPastEnd, 24, std::uint64_t{1} << 40, 8);
    Bytes xz = fileWith(1024, "\xfd"
                              "7zXZ\0\0\x04"s);
    // The last two bytes of an xz stream are "YZ". The row without them is the same file
    // otherwise, and is a dump.
    put(xz, 1022, "YZ");
    Bytes lzip = fileWith(1024, "LZIP\x01\x96");
    // The last 8 bytes of an lzip member give its total size, so they must equal the file's 1,024.
    // The row that leaves them zero is a dump.
    putLittleEndian(lzip, 1016, 1024, 8);
    Bytes zip = fileWith(1024, "PK\x03\x04\x14\0"s);
    // A Zip's end record is 22 bytes when it has no comment, so it starts at 1,002 in a file of
    // 1,024.
    put(zip, 1002, "PK\x05\x06");
    Bytes cpio = fileWith(1024, "070701");
    // The name of the entry that closes a cpio archive; without it the archive is not whole. The
    // offset lies well inside the file, so the name has to be searched for.
    put(cpio, 300, "TRAILER!!!");
    Bytes ar = fileWith(1024, "!<arch>\n");
    // The first member's header follows the 8-byte magic and is 60 bytes long, with these two as
    // its last: 8 + 58 is 66.
    put(ar, 66, "`\n");
    Bytes bochs = fileWith(1024, "Bochs Virtual HD Image");
    put(bochs, 32, "Redolog");
    put(bochs, 48, "Growing");
    // Many rows come in pairs, a whole small file and the same magic without what completes it. In
    // the gzip pair the text "QL 486" falls on the header's time, extra flags and system bytes,
    // where the accepted file has zeros and a 3.
    const Row rows[] = {
        {"zeros", Bytes(1024, 0), Format::Dump},
        {"a record", fileWith(1024, "QL 486 Tower"), Format::Dump},
        {"an empty vdi of 64 MiB", emptyVdi(), Format::Vdi},
        {"a vdi header of an unknown version", emptyVdi(0x00020001), Format::Dump},
        {"a vdi whose block map runs past the end", emptyVdi(0x00010001, 200), Format::Dump},
        {"vdi magic alone", fileWith(1024, "\x7f\x10\xda\xbe", 0x40), Format::Dump},
        {"a fixed vhd of one sector", fixedVhd, Format::Vhd},
        {"a vhd footer for a larger disk", bigVhd, Format::Dump},
        {"a vmdk descriptor", descriptor, Format::Vmdk},
        {"the descriptor's first line alone", fileWith(1024, "# Disk DescriptorFile\n"),
         Format::Dump},
        {"an empty qcow", qcow, Format::Qcow},
        {"a qcow whose L1 table runs past the end", qcowPastEnd, Format::Dump},
        {"gzip", fileWith(1024, "\x1f\x8b\x08\0\0\0\0\0\0\x03"s), Format::RawGz},
        {"gzip magic before text", fileWith(1024, "\x1f\x8b\x08\0QL 486"s), Format::Dump},
        {"xz", xz, Format::RawXz},
        {"xz without its footer",
         fileWith(1024, "\xfd"
                        "7zXZ\0\0\x04"s),
         Format::Dump},
        {"zstd", fileWith(1024, "\x28\xb5\x2f\xfd\x24"), Format::RawZst},
        {"bzip2", fileWith(1024, "BZh91AY&SY"), Format::RawBz2},
        {"lzip", lzip, Format::RawLz},
        {"lzip of another size", fileWith(1024, "LZIP\x01\x96"), Format::Dump},
        {"zip", zip, Format::Zip},
        {"zip without its directory's end", fileWith(1024, "PK\x03\x04\x14\0"s), Format::Dump},
        {"cpio", cpio, Format::Cpio},
        {"cpio without its trailer", fileWith(1024, "070701"), Format::Dump},
        {"ar", ar, Format::Ar},
        {"bochs", bochs, Format::Bochs},
        {"qcow2 magic", fileWith(1024, "QFI\xfb\0\0\0\3"s), Format::Dump},
        {"tar", tarHeader(1024, true), Format::Dump}, // the smallest tar is 1,536 bytes
        {"luks", fileWith(1024, "LUKS\xba\xbe\0\1"s), Format::Dump},
    };
    for (const Row& r : rows)
        EXPECT_EQ(formatName(detect(r.file)), formatName(r.expected)) << r.name;
}

// A file that holds a disk whatever its size (a parent a child names) is
// told by its magic numbers alone: 1,024 bytes make no dump of it.
TEST(DetectFormat, ADiskOfADumpsSizeIsToldByItsMagicAlone) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        Bytes file;
        Format expected;
    };
    // Several of these files are dumps to detect() in the test above: the zeros, the record, the
    // bare qcow2 and VDI magics and the LUKS header. Here they become raw or the format of their
    // magic.
    const Row rows[] = {
        {"zeros", Bytes(1024, 0), Format::Raw},
        {"a record", fileWith(1024, "QL 486 Tower"), Format::Raw},
        {"qcow2 magic", fileWith(1024, "QFI\xfb\0\0\0\3"s), Format::Qcow2},
        {"vdi magic alone", fileWith(1024, "\x7f\x10\xda\xbe", 0x40), Format::Vdi},
        {"an empty vdi", emptyVdi(), Format::Vdi},
        {"luks", fileWith(1024, "LUKS\xba\xbe\0\1"s), Format::Luks},
        {"a larger qcow2", fileWith(40000, "QFI\xfb\0\0\0\3"s), Format::Qcow2},
        {"a larger raw image", Bytes(40000, 0), Format::Raw},
    };
    for (const Row& r : rows) {
        const auto file = std::span(r.file);
        // detectDiskFormat is given no file size, only the two ends, so the 1,024-byte rule has
        // nothing to act on.
        const auto disk = detectDiskFormat(file.first(std::min(file.size(), kHeadSize)),
                                           file.last(std::min(file.size(), kTailSize)));
        EXPECT_EQ(formatName(disk), formatName(r.expected)) << r.name;
    }
}

TEST(DetectFormat, BootSignatureEndsTheFirstSector) {
    // The signature is 55 at offset 510 and AA at 511, in that order, and the size of the file
    // beyond 512 bytes does not matter.
    EXPECT_TRUE(hasBootSignature(fileWith(512, "\x55\xaa", 510)));
    EXPECT_TRUE(hasBootSignature(fileWith(40000, "\x55\xaa", 510)));
    EXPECT_FALSE(hasBootSignature(fileWith(40000, "\xaa\x55", 510)));
    // One byte short of a sector: 55 is the last byte and there is no offset 511 to read, so the
    // answer must be no rather than a read past the end.
    EXPECT_FALSE(hasBootSignature(fileWith(511, "\x55", 510)));
}

TEST(DetectFormat, NamesAreThoseOfTheReport) {
    EXPECT_EQ(formatName(Format::Raw), "raw");
    EXPECT_EQ(formatName(Format::Dump), "dump");
    EXPECT_EQ(formatName(Format::E01), "e01");
    EXPECT_EQ(formatName(Format::RawXz), "raw+xz");
    EXPECT_EQ(formatName(Format::RawZ), "raw+Z");
    for (const Format f : containerFormats())
        EXPECT_FALSE(formatName(f).empty());
}

// --format takes the names of the formats that are read, and only those.
TEST(DetectFormat, ReadFormatsGoByTheirNames) {
    // Ties four functions together: a format that is read must be found again by its own name,
    // appear in the list shown to the user, and have no refusal text. A format added to one of
    // them but not the others fails here.
    for (const Format f : readFormats()) {
        EXPECT_EQ(readFormatNamed(formatName(f)), f) << formatName(f);
        EXPECT_NE(readFormatList().find(formatName(f)), std::string::npos) << formatName(f);
        EXPECT_EQ(refusal(f), "") << formatName(f);
    }
    // A Clonezilla image is a folder: no file is read as one.
    for (const char* name : {"zip", "qed", "luks", "", "RAW", "raw+", "clonezilla"})
        EXPECT_FALSE(readFormatNamed(name)) << name;
    // The sentence is compared whole, so rewording it means changing this test too.
    EXPECT_EQ(refusal(Format::Zip),
              "a Zip archive, not a disk image: take the disk image out of it first");
    EXPECT_NE(refusal(Format::Lzop).find("lzop -d"), std::string::npos);
}

std::string problem(Format f, const Bytes& head, const Bytes& tail = {}) {
    return containerProblem(f, head, tail);
}

TEST(ContainerProblem, SaysWhatALibraryWouldNot) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        Format format;
        Bytes head, tail;
        const char* words; // empty: no problem
    };
    // A type is judged only after the footer is found and its sum checks out. In the row without a
    // footer the head holds a valid copy, as a dynamic VHD keeps one at its start, and the loss of
    // the footer at the end is still reported.
    const Row rows[] = {
        {"fixed vhd", Format::Vhd, {}, vhdFooter(2), ""},
        {"dynamic vhd", Format::Vhd, {}, vhdFooter(3), ""},
        {"vhd checksum off by one", Format::Vhd, {}, vhdFooter(2, false), "checksum"},
        {"differencing vhd", Format::Vhd, {}, vhdFooter(4), ""},
        {"vhd of unknown type", Format::Vhd, {}, vhdFooter(7), "disk type 7"},
        {"vhd without its footer", Format::Vhd, vhdFooter(3), Bytes(512, 0), "missing"},
        {"other formats", Format::Vmdk, Bytes(512, 0xFF), Bytes(512, 0xFF), ""},
    };
    for (const Row& r : rows) {
        const std::string p = problem(r.format, r.head, r.tail);
        // No problem has to be compared as an exactly empty string: searching for empty words
        // succeeds in any text, so find() alone would let an unexpected complaint pass.
        if (*r.words == '\0')
            EXPECT_EQ(p, "") << r.name;
        else
            EXPECT_NE(p.find(r.words), std::string::npos) << r.name << ": " << p;
    }
}

// Every byte pattern of a header is taken or refused in words, never
// anything worse.
TEST(ContainerProblem, AnyHeaderGetsAnAnswer) {
    for (const Format f : containerFormats()) {
        for (std::size_t size : {0u, 8u, 100u, 512u}) {
            for (const std::uint8_t fill : {0x00, 0xFF, 0x5A}) {
                // The empty magic leaves a buffer of one repeated byte, from no bytes at all up to
                // a full 512-byte sector. The answer is discarded because the test is about
                // getting one without a crash or an exception.
                const Bytes bytes = fileWith(size, "", 0, fill);
                (void)problem(f, bytes, bytes);
            }
        }
    }
}

TEST(OpenSourceFormats, ContainersWithoutAReaderAreRefusedByName) {
    using namespace std::string_literals;
    test::TempDir dir;
    std::string error;
    // No options are passed, so no container reader is on offer, and a recognised container must
    // end in a null source with the reason in `error`.
    EXPECT_FALSE(openSource(dir.write("disk.qcow2", fileWith(40000, "QFI\xfb\0\0\0\2"s)), error));
    EXPECT_EQ(error, "qcow2 image: this program reads no qcow2 images");
    // Small compressed files are not "too small": the size rule is the raw image's.
    EXPECT_FALSE(openSource(dir.write("disk.xz", fileWith(300, "\xfd"
                                                               "7zXZ\0"s)),
                            error));
    EXPECT_EQ(error, "raw+xz image: this program reads no raw+xz images");
    // The damaged footer is reported instead of the missing reader, so the check of the container
    // comes before the complaint that no reader exists.
    const Bytes footer = vhdFooter(2, false);
    Bytes vhd(40000, 0);
    std::copy(footer.begin(), footer.end(), vhd.end() - 512);
    EXPECT_FALSE(openSource(dir.write("disk.vhd", vhd), error));
    EXPECT_EQ(error, "vhd image: its footer fails its checksum (damaged)");
    // Known formats that are not read are refused by their names, small or large.
    EXPECT_FALSE(
        openSource(dir.write("disk.qed", fileWith(40000, "QED\0\0\0\1\0\4\0\0\0"s)), error));
    EXPECT_EQ(error, refusal(Format::Qed));
    EXPECT_FALSE(openSource(dir.write("empty.zip", fileWith(22, "PK\x05\x06")), error));
    EXPECT_EQ(error, refusal(Format::Zip));
}

// --format: the file is read as named, whatever its first bytes, by the readers
// the programs have.
TEST(OpenSourceFormats, ANamedFormatSkipsDetection) {
    using namespace std::string_literals;
    test::TempDir dir;
    // Detection takes this for gzip by its first four bytes, although it is meant as a plain
    // image; naming the format is the way to open it.
    Bytes gzipLike = fileWith(40000, "\x1f\x8b\x08\0"s);
    put(gzipLike, 31232, "QL 486");
    const std::string image = dir.write("disk.img", gzipLike);
    // A complete small VDI that is also exactly the size of a dump, so both readings are possible
    // and the named format decides.
    const std::string dump = dir.write("vdi-like.bin", emptyVdi());
    struct Row {
        const char* name;
        std::string path;
        std::optional<Format> format;
        std::optional<Format> opened; // empty: refused
        const char* words;
    };
    // Naming a format skips the detection but not the rules of that format: a dump must still be
    // 1,024 bytes, a raw image must not be too small, and a VDI must have a header its reader
    // accepts.
    const Row rows[] = {
        {"raw image that starts like gzip", image, std::nullopt, std::nullopt, "raw+gz"},
        {"read as raw", image, Format::Raw, Format::Raw, ""},
        {"a dump that looks like a vdi", dump, std::nullopt, Format::Vdi, ""},
        {"read as a dump", dump, Format::Dump, Format::Dump, ""},
        {"a raw image read as a dump", image, Format::Dump, std::nullopt, "exactly 1024"},
        {"a dump read as raw", dump, Format::Raw, std::nullopt, "too small"},
        {"a raw image read as vdi", image, Format::Vdi, std::nullopt, "vdi image: "},
    };
    for (const Row& r : rows) {
        std::string error;
        const auto disk = openSource(r.path, error, images::sourceOptions(r.format));
        // This has to be an ASSERT: if a file opened that should be refused, the lines below would
        // dereference an empty `opened`. A mismatch therefore ends the test, and the remaining
        // rows are not run.
        ASSERT_EQ(disk != nullptr, r.opened.has_value()) << r.name << ": " << error;
        if (disk)
            EXPECT_EQ(formatName(disk->format()), formatName(*r.opened)) << r.name;
        else
            EXPECT_NE(error.find(r.words), std::string::npos) << r.name << ": " << error;
    }
}

// The second opinion is asked only of a file that would be read as raw, and
// not of a disk with a boot signature.
TEST(OpenSourceFormats, ASecondOpinionIsAskedOnlyOfRawFilesWithoutABootSector) {
    test::TempDir dir;
    // Static, so the lambda can count its calls without capturing anything. The count is shared by
    // the rows and must be set back to zero before each.
    static int asked = 0;
    // Names a file whose sixth byte is X, as in "plainX", and answers with an empty string
    // otherwise, which means no objection. The size is checked first so a short head is not read
    // past its end.
    const SecondOpinion opinion = [](std::span<const std::uint8_t> head) {
        ++asked;
        return head.size() > 5 && head[5] == 'X' ? std::string("a thing, not a disk image")
                                                 : std::string();
    };
    struct Row {
        const char* name;
        Bytes file;
        int asked;
        const char* error; // empty: read
    };
    // The small files show the order of the checks: the opinion comes before the size rule, so
    // 3,000 bytes of "plainX" are refused by name and the same size without the X as too small. A
    // boot signature, a container's magic or a dump's size means it is not asked at all.
    const Row rows[] = {
        {"raw", fileWith(40000, "plain"), 1, ""},
        {"named by it", fileWith(40000, "plainX"), 1, "a thing, not a disk image"},
        {"a small file named by it", fileWith(3000, "plainX"), 1, "a thing, not a disk image"},
        {"a small file it does not name", fileWith(3000, "plain"), 1, "too small"},
        {"a disk with a boot sector", fileWith(40000, "\x55\xaa", 510), 0, ""},
        {"a container", fileWith(40000, "vhdxfileX"), 0, "reads no vhdx"},
        {"a dump", fileWith(1024, "plainX"), 0, ""},
    };
    for (const Row& r : rows) {
        asked = 0;
        std::string error;
        // The rows reuse one file name. `disk` lives only for this pass of the loop, so it is
        // released before the next row writes its file.
        const auto disk = openSource(dir.write("f.img", r.file), error, {.secondOpinion = opinion});
        EXPECT_EQ(asked, r.asked) << r.name;
        // A source and an expected error exclude each other: the open must fail exactly when the
        // row names an error.
        EXPECT_EQ(disk == nullptr, *r.error != '\0') << r.name << ": " << error;
        if (!disk) {
            EXPECT_NE(error.find(r.error), std::string::npos) << r.name << ": " << error;
        }
    }
}

} // namespace
} // namespace vandrelle
