// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/sectors/sector_builder.h"
#include "tests/sectors/temp_dir.h"

#include "images/container.h"
#include "images/vdi.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vandrelle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the VDI reader against images built in memory: a builder lays out header, block map and
// data blocks, and the tests compare what they read with what was put in. put() allocates and
// fills blocks, bytes() turns the builder's state into a file, and open() hands that file to
// openVdi(). The block size and the map's length have to be set before put(), which divides by the
// one and indexes the other. Changing a map entry after put() damages only the map, since bytes()
// places data blocks by their own index. The last test goes through openSource() with files on
// disk.
constexpr std::uint32_t kUnallocated = 0xFFFFFFFF;
// put() treats both markers as a block still to be allocated, and reads of either are expected to
// give zeros.
constexpr std::uint32_t kZero = 0xFFFFFFFE;

// A VDI image in memory: the header, the block map, then the data blocks in
// the order the map gives them.
struct VdiBuilder {
    std::uint32_t version = 0x00010001;
    std::uint32_t type = 1; // dynamic
    std::uint32_t blockSize = 1024;
    std::uint32_t blockExtra = 0;
    std::uint32_t blocks = 64;
    std::uint64_t diskSize = 64 * 1024;
    std::uint32_t mapOffset = 0x200;
    std::uint32_t dataOffset = 0x400;
    // The header takes its block count from `blocks`, not from this vector, so a test that changes
    // one has to change the other.
    std::vector<std::uint32_t> map = std::vector<std::uint32_t>(64, kUnallocated);
    // Indices run from 0 without gaps, as put() hands them out. bytes() sizes the file by their
    // count, so a gap would place a block beyond the buffer.
    std::map<std::uint32_t, Bytes> data; // by data block index
    std::size_t cutTo = 0;               // when not 0, the file ends there

    // Writes the low 32 bits of `v`, lowest byte first, which lets the 64-bit disk size go in as
    // two halves. at() throws when the field does not fit in the buffer.
    void le32(Bytes& b, std::size_t at, std::uint64_t v) const {
        for (int i = 0; i < 4; ++i)
            b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    }

    // Puts `bytes` at `offset` of the disk, allocating blocks in order.
    VdiBuilder& put(std::uint64_t offset, const Bytes& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto block = static_cast<std::uint32_t>((offset + i) / blockSize);
            if (map.at(block) == kUnallocated || map.at(block) == kZero) {
                // The count before the insertion is the new index: the first block touched gets 0
                // and the next 1, wherever they lie on the disk.
                map[block] = static_cast<std::uint32_t>(data.size());
                data[map[block]] = Bytes(blockSize, 0);
            }
            data[map[block]][(offset + i) % blockSize] = bytes[i];
        }
        return *this;
    }

    [[nodiscard]] Bytes bytes() const {
        Bytes b(dataOffset + data.size() * (std::size_t{blockSize} + blockExtra), 0);
        // The header writes below reach 0x188, so a small dataOffset must not leave a shorter
        // buffer.
        b.resize(std::max<std::size_t>(b.size(), 0x200));
        const std::string_view text = "<<< Oracle VM VirtualBox Disk Image >>>\n";
        std::copy(text.begin(), text.end(), b.begin());
        le32(b, 0x40, 0xbeda107f);
        le32(b, 0x44, version);
        le32(b, 0x48, 0x180);
        le32(b, 0x4C, type);
        le32(b, 0x154, mapOffset);
        le32(b, 0x158, dataOffset);
        le32(b, 0x170, diskSize & 0xFFFFFFFF);
        le32(b, 0x174, diskSize >> 32);
        le32(b, 0x178, blockSize);
        le32(b, 0x17C, blockExtra);
        le32(b, 0x180, blocks);
        le32(b, 0x184, data.size());
        for (std::size_t i = 0; i < map.size(); ++i) {
            // Entries that do not fit are left out, because le32() would throw on them.
            if (mapOffset + 4 * i + 4 <= b.size())
                le32(b, mapOffset + 4 * i, map[i]);
        }
        for (const auto& [index, block] : data) {
            // The extra bytes come before each block's data. With 4,096-byte blocks and 512 extra,
            // block 7 has its data at 1,024 + 7 * 4,608 + 512 = 33,792.
            const std::size_t at =
                dataOffset + index * (std::size_t{blockSize} + blockExtra) + blockExtra;
            std::copy(block.begin(), block.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // The cut comes last, since the writes above need the whole buffer.
        if (cutTo != 0)
            b.resize(cutTo);
        return b;
    }
};

std::unique_ptr<LinearDisk> open(const VdiBuilder& v, std::string& error) {
    return openVdi(std::make_unique<MemoryDisk>(v.bytes()), error);
}

Bytes read(LinearDisk& disk, std::uint64_t offset, std::size_t n,
           ReadStatus expect = ReadStatus::Ok) {
    // The filler is not zero, so zeros in the result must have been written by the reader.
    Bytes out(n, 0xEE);
    std::string error;
    EXPECT_EQ(disk.readAt(offset, out, error), expect) << error;
    return out;
}

Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    // 13 is odd, so 256 neighbouring bytes all differ and a read shifted by less than that does
    // not match.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

TEST(Vdi, ReadsAllocatedBlocksThroughTheMap) {
    VdiBuilder v;
    const Bytes record = pattern(1024, 7);
    v.put(31232, record);          // blocks 30 and 31 (1,024-byte blocks)
    v.put(5000, pattern(100, 99)); // block 4, written after: data block 2
    std::string error;
    const auto disk = open(v, error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->size(), 64u * 1024);
    EXPECT_EQ(read(*disk, 31232, 1024), record);
    EXPECT_EQ(read(*disk, 5000, 100), pattern(100, 99));
    // Across a block edge, one allocated block and one not.
    Bytes edge(600, 0);
    // The read starts 88 bytes before the record's end at 32,256. The other 512 bytes are the
    // zeros put() left in the rest of block 31, up to 32,768.
    std::copy(record.end() - 88, record.end(), edge.begin());
    EXPECT_EQ(read(*disk, 32256 - 88, 600), edge);
}

TEST(Vdi, BlocksNeverWrittenReadAsZeros) {
    VdiBuilder v;
    v.put(0, pattern(16, 1));
    // The read below covers blocks 9, 10 and 11: unallocated, marked zero, unallocated. Data block
    // 0 holds a nonzero pattern, so taking a marker for index 0 would show.
    v.map[10] = kZero;
    std::string error;
    const auto disk = open(v, error);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(read(*disk, 9 * 1024, 3 * 1024), Bytes(3 * 1024, 0));
}

TEST(Vdi, FixedImagesAndExtraBytesBeforeEachBlock) {
    VdiBuilder v;
    v.type = 2; // fixed
    v.blockExtra = 512;
    v.blockSize = 4096;
    v.blocks = 8;
    v.diskSize = 8 * 4096;
    v.map.assign(8, kUnallocated);
    for (std::uint32_t b = 0; b < 8; ++b)
        v.put(std::uint64_t{b} * 4096, pattern(4096, static_cast<std::uint8_t>(b)));
    std::string error;
    const auto disk = open(v, error);
    ASSERT_TRUE(disk) << error;
    const Bytes block7 = pattern(4096, 7);
    // Block 7 starts at 28,672, so offset 31,232 is 2,560 bytes into it.
    EXPECT_EQ(read(*disk, 31232, 512), Bytes(block7.begin() + 2560, block7.begin() + 3072));
}

TEST(Vdi, ReadsPastTheDiskEnd) {
    VdiBuilder v;
    // The first read starts exactly at this end. The second starts so high that offset plus length
    // wraps around 64 bits, so a plain sum would look like a small offset.
    v.diskSize = 31744; // ends before sector 63
    std::string error;
    const auto disk = open(v, error);
    ASSERT_TRUE(disk) << error;
    (void)read(*disk, 31744, 512, ReadStatus::End);
    (void)read(*disk, ~std::uint64_t{0} - 10, 512, ReadStatus::End);
}

// Every header value is checked against the file before it is used: none
// makes the reader allocate, loop or read past what the file holds.
TEST(Vdi, DamagedHeadersAreErrors) {
    struct Row {
        const char* name;
        std::size_t offset; // of the header field set to `value`
        std::uint32_t value;
        const char* words;
    };
    const Row rows[] = {
        {"block size 0", 0x178, 0, "block size is 0"},
        {"version 0", 0x44, 0, "version 0.0"},
        {"version 2", 0x44, 0x00020000, "version 2.0"},
        {"differencing", 0x4C, 4, "differencing"},
        {"undo", 0x4C, 3, "undo image"},
        {"unknown type", 0x4C, 9, "image type 9"},
        {"header size too small", 0x48, 0x100, "header is too short"},
        {"disk larger than its blocks", 0x170, 64 * 1024 + 1, "disk size"},
        {"more allocated than it has", 0x184, 65, "more blocks are allocated"},
        {"four billion blocks in a small file", 0x180, 0xFFFFFFFF, "block map runs past the end"},
        {"map past the end", 0x154, 0x7FFFFFFF, "block map runs past"},
        {"data past the end", 0x158, 0x7FFFFFFF, "data starts past"},
    };
    VdiBuilder v;
    v.put(31232, pattern(1024, 3));
    for (const Row& r : rows) {
        // Each row patches a fresh file, so its one bad field is the only cause of the error.
        Bytes file = v.bytes();
        v.le32(file, r.offset, r.value);
        std::string error;
        EXPECT_FALSE(openVdi(std::make_unique<MemoryDisk>(file), error)) << r.name;
        EXPECT_NE(error.find(r.words), std::string::npos) << r.name << ": " << error;
    }
    // The signature and version are still in the file, but the fields from 0x154 on are cut off.
    v.cutTo = 0x100;
    std::string error;
    EXPECT_FALSE(open(v, error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

TEST(Vdi, DamagedBlockMapsAreReadErrors) {
    struct Row {
        const char* name;
        std::uint32_t entry;
        std::size_t cutTo;
        const char* words;
    };
    // These images open, and the fault shows only when the block is read. Entry 64 is one past the
    // last index, 63. Entry 40 is in range but would start at 41,984 in a 3,072-byte file. In the
    // last row the read needs file bytes 1,536 to 2,048, and the file ends at 2,024.
    const Row rows[] = {
        {"entry past the blocks", 64, 0, "past its 64 blocks"},
        {"entry past the file", 40, 0, "past the end of the file"},
        {"block cut short", 0, 0x400 + 1000, "past the end of the file"},
    };
    for (const Row& r : rows) {
        VdiBuilder v;
        v.put(31232, pattern(1024, 3));
        // Set after put(), which would otherwise write the record through the changed entry.
        v.map[30] = r.entry;
        v.cutTo = r.cutTo;
        std::string error;
        const auto disk = open(v, error);
        ASSERT_TRUE(disk) << r.name << ": " << error;
        Bytes out(512);
        EXPECT_EQ(disk->readAt(31232, out, error), ReadStatus::Error) << r.name;
        EXPECT_NE(error.find(r.words), std::string::npos) << r.name << ": " << error;
    }
}

TEST(Vdi, ASourceIsDecodedThroughIt) {
    test::TempDir dir;
    VdiBuilder v;
    const SectorBuffer s62 = test::SectorBuilder().text(0, "VDI Tower");
    const SectorBuffer s63 = test::SectorBuilder(0x11);
    // Sectors count from 1, so sector 62 is at 61 * 512 = 31,232. The two sectors fall in
    // different blocks, 30 and 31.
    v.put(31232, Bytes(s62.begin(), s62.end())).put(31744, Bytes(s63.begin(), s63.end()));
    std::string error;
    const auto disk = openSource(dir.write("disk.vdi", v.bytes()), error, images::sourceOptions());
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(disk->format(), Format::Vdi);
    SectorBuffer got{};
    ASSERT_TRUE(ReadSector(*disk, 62, got));
    EXPECT_EQ(got, s62);
    ASSERT_TRUE(ReadSector(*disk, 63, got));
    EXPECT_EQ(got, s63);

    // Data block 60 would start at 62,464, while the file holds two blocks. Opening still
    // succeeds, and the message comes from the disk's own error() after the failed read.
    v.map[31] = 60; // past the file
    const auto damaged =
        openSource(dir.write("damaged.vdi", v.bytes()), error, images::sourceOptions());
    ASSERT_TRUE(damaged) << error;
    EXPECT_FALSE(ReadSector(*damaged, 63, got));
    EXPECT_TRUE(damaged->error().starts_with("vdi image: its block map")) << damaged->error();
}

} // namespace
} // namespace vandrelle
