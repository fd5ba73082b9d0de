// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sector_builder.h"
#include "temp_dir.h"

#include "sectors/format.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandrelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `size` bytes of `fill`, then `magic` at `at` (from the end when negative).
Bytes fileWith(std::size_t size, std::string_view magic, long at = 0, std::uint8_t fill = 0) {
    Bytes b(size, fill);
    const std::size_t start = at < 0 ? size - static_cast<std::size_t>(-at) : std::size_t(at);
    for (std::size_t i = 0; i < magic.size(); ++i)
        b.at(start + i) = static_cast<std::uint8_t>(magic[i]);
    return b;
}

// `width` bytes of `value` at `at`, big-endian as VHD and qcow2 keep them.
void putBigEndian(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

Format detect(const Bytes& file) {
    const std::size_t head = std::min(file.size(), kHeadSize);
    const std::size_t tail = std::min(file.size(), kTailSize);
    return detectFormat(std::span(file).first(head), std::span(file).last(tail), file.size());
}

// A VHD footer of `type`, its checksum right unless told otherwise.
Bytes vhdFooter(std::uint32_t type, bool goodChecksum = true) {
    Bytes f = fileWith(512, "conectix");
    putBigEndian(f, 60, type, 4);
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
    Bytes vhd(40000, 0);
    const Bytes footer = vhdFooter(2);
    std::copy(footer.begin(), footer.end(), vhd.end() - 512);
    Bytes qcowWithFooter = fileWith(40000, "QFI\xfb\0\0\0\3"s);
    std::copy(footer.begin(), footer.end(), qcowWithFooter.end() - 512);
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
        // gzip's signature is only three bytes: a dump is told by its size first.
        {"dump that starts like gzip", fileWith(1024, "\x1f\x8b\x08\x00"s), Format::Dump},
        {"dump that starts like qcow2", fileWith(1024, "QFI\xfb\0\0\0\3"s), Format::Dump},
        {"shorter than the magic", fileWith(3, "vhd"), Format::Raw},
        {"empty", Bytes(), Format::Raw},
    };
    for (const Row& r : rows)
        EXPECT_EQ(detect(r.file), r.expected) << r.name;
}

TEST(DetectFormat, NamesAreThoseOfTheReport) {
    EXPECT_EQ(formatName(Format::Raw), "raw");
    EXPECT_EQ(formatName(Format::Dump), "dump");
    EXPECT_EQ(formatName(Format::E01), "e01");
    EXPECT_EQ(formatName(Format::RawXz), "raw+xz");
    for (const Format f : containerFormats())
        EXPECT_FALSE(formatName(f).empty());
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
    const Row rows[] = {
        {"fixed vhd", Format::Vhd, {}, vhdFooter(2), ""},
        {"dynamic vhd", Format::Vhd, {}, vhdFooter(3), ""},
        {"vhd checksum off by one", Format::Vhd, {}, vhdFooter(2, false), "checksum"},
        {"differencing vhd", Format::Vhd, {}, vhdFooter(4), "differencing"},
        {"vhd of unknown type", Format::Vhd, {}, vhdFooter(7), "disk type 7"},
        {"vhd without its footer", Format::Vhd, vhdFooter(3), Bytes(512, 0), "missing"},
        {"other formats", Format::Vmdk, Bytes(512, 0xFF), Bytes(512, 0xFF), ""},
    };
    for (const Row& r : rows) {
        const std::string p = problem(r.format, r.head, r.tail);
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
    EXPECT_FALSE(openSource(dir.write("disk.qcow2", fileWith(40000, "QFI\xfb\0\0\0\2"s)), error));
    EXPECT_EQ(error, "qcow2 image: this program reads no qcow2 images");
    // Small compressed files are not "too small": the size rule is the raw image's.
    EXPECT_FALSE(openSource(dir.write("disk.xz", fileWith(300, "\xfd"
                                                               "7zXZ\0"s)),
                            error));
    EXPECT_EQ(error, "raw+xz image: this program reads no raw+xz images");
    // A dump is a dump whatever its first bytes.
    const auto dump =
        openSource(dir.write("gzip-like.bin", fileWith(1024, "\x1f\x8b\x08\x00"s)), error);
    ASSERT_TRUE(dump) << error;
    EXPECT_EQ(dump->format(), Format::Dump);
    const Bytes footer = vhdFooter(2, false);
    Bytes vhd(40000, 0);
    std::copy(footer.begin(), footer.end(), vhd.end() - 512);
    EXPECT_FALSE(openSource(dir.write("disk.vhd", vhd), error));
    EXPECT_EQ(error, "vhd image: its footer fails its checksum (damaged)");
}

} // namespace
} // namespace vandrelle
