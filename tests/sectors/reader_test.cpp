// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sector_builder.h"
#include "temp_dir.h"
#include "tests/support/case_name.h"

#include "sectors/backends.h"
#include "sectors/drive80.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using test::SectorBuilder;
using test::TempDir;

// Two sectors that differ in every byte, so a read from the wrong place shows.
SectorBuffer patterned(std::uint8_t seed) {
    SectorBuffer s;
    // The step 7 is odd, so any 256 neighbouring bytes all differ, and the cast wraps the sum
    // modulo 256: seed 1 gives 1, 8, 15 and so on up to 253 at index 36, then 4 at index 37. Two
    // different seeds give sectors that differ at every index.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::uint8_t>(seed + i * 7);
    return s;
}

// --- the request and its address ----------------------------------------------

TEST(BiosRequest, HiddenSectorsAreCylinder0Head0OfDrive80) {
    // AH 02h is the BIOS function that reads sectors and AL is how many. Sectors 62 and 63 fit in
    // the low six bits of CL, so the cylinder bits above them stay zero.
    const BiosReadRequest r62 = hiddenSectorRequest(62);
    EXPECT_EQ(r62.ah, 0x02);
    EXPECT_EQ(r62.al, 0x01);
    EXPECT_EQ(r62.ch, 0x00);
    EXPECT_EQ(r62.cl, 0x3E);
    EXPECT_EQ(r62.dh, 0x00);
    EXPECT_EQ(r62.dl, 0x80);
    BiosReadRequest r63 = r62;
    // Changing CL alone in a copy and comparing the whole request shows that the two requests
    // differ in nothing but the sector.
    r63.cl = 0x3F;
    EXPECT_EQ(hiddenSectorRequest(63), r63);
}

TEST(BiosRequest, ClCarriesTheHighCylinderBits) {
    BiosReadRequest r;
    r.ch = 0x12;
    // 0xC5 is 11000101 in binary: the top two bits give 0x300, which joins CH's 0x12 to make
    // cylinder 0x312, and the low six bits give sector 5.
    r.cl = 0xC5; // cylinder bits 8 and 9 set, sector 5
    r.dh = 3;
    const ChsAddress a = chsOf(r);
    EXPECT_EQ(a.cylinder, 0x312);
    EXPECT_EQ(a.head, 3);
    EXPECT_EQ(a.sector, 5);
}

TEST(BiosRequest, ChsToByteOffset) {
    struct Row {
        ChsAddress at;
        DiskGeometry g;
        std::uint64_t offset;
    };
    // Sectors count from 1, cylinders and heads from 0, so the offset is ((cylinder * heads +
    // head) * sectors + sector - 1) * 512. For 2/3/4 with 16 heads and 63 sectors that is (35 * 63
    // + 3) * 512 = 1130496. The last row comes to 8422686208, past 32 bits, which is why its 1023
    // is written as ull: the expected value would overflow an int.
    const Row rows[] = {
        {{0, 0, 62}, {255, 63}, 31232},
        {{0, 0, 63}, {255, 63}, 31744},
        {{0, 0, 62}, {16, 17}, 31232}, // cylinder 0, head 0: block S - 1 whatever the geometry
        {{0, 0, 63}, {2, 63}, 31744},
        {{0, 0, 1}, {16, 63}, 0},
        {{0, 1, 1}, {16, 63}, 63 * 512},
        {{1, 0, 1}, {16, 63}, 16 * 63 * 512},
        {{2, 3, 4}, {16, 63}, ((2 * 16 + 3) * 63 + 3) * 512},
        {{1023, 254, 63}, {255, 63}, ((1023ull * 255 + 254) * 63 + 62) * 512},
    };
    for (const auto& r : rows)
        EXPECT_EQ(chsToByteOffset(r.at, r.g), r.offset)
            << r.at.cylinder << "/" << int(r.at.head) << "/" << int(r.at.sector);
}

// --- reading ------------------------------------------------------------------

TEST(ReadSector, ReadsBlocks61And62OfAnImage) {
    TempDir dir;
    const auto s62 = patterned(1), s63 = patterned(2);
    // Sector 62 is block 61, at byte 31232, and sector 63 follows at byte 31744. A reader that
    // took the sector number for the block number would return the second pattern for the first
    // request.
    const auto disk = openRawDisk(dir.write("disk.img", test::diskImage(s62, s63, 100 * 512)));
    SectorBuffer buffer{};
    ASSERT_TRUE(ReadSector(*disk, 62, buffer)) << disk->error();
    EXPECT_EQ(buffer, s62);
    ASSERT_TRUE(ReadSector(*disk, 63, buffer)) << disk->error();
    EXPECT_EQ(buffer, s63);
}

TEST(ReadSector, ReadsBothSectorsOfADump) {
    TempDir dir;
    const auto s62 = patterned(3), s63 = patterned(4);
    std::string error;
    // This goes through openSource because the file's size of 1024 bytes is what marks it as a
    // dump. Its sectors lie at the start of the file, not at the offsets they have on a disk, yet
    // they are still asked for as 62 and 63.
    const auto disk = openSource(dir.write("two.bin", test::twoSectorDump(s62, s63)), error);
    ASSERT_TRUE(disk) << error;
    SectorBuffer buffer{};
    ASSERT_TRUE(ReadSector(*disk, 62, buffer));
    EXPECT_EQ(buffer, s62);
    ASSERT_TRUE(ReadSector(*disk, 63, buffer));
    EXPECT_EQ(buffer, s63);
    // The buffer holds sector 63 by now. A dump has no sector 1, so that request must fail and
    // leave these bytes as they are.
    const SectorBuffer before = buffer;
    EXPECT_FALSE(ReadSector(*disk, 1, buffer));
    EXPECT_EQ(buffer, before);
    EXPECT_NE(disk->error().find("only sectors 62 and 63"), std::string::npos);
}

// One way for a raw image to fail: how long the file is, which sector is asked for, and words that
// the disk's error must contain.
struct FailCase {
    const char* name;
    std::size_t fileSize; // 0: no file at all
    std::uint8_t sector;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadSectorFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(ReadSectorFailure, KeepsTheBufferAndSaysWhy) {
    const auto& c = GetParam();
    TempDir dir;
    const std::string path =
        c.fileSize == 0 ? dir.file("missing.img")
                        : dir.write("short.img", std::vector<std::uint8_t>(c.fileSize, 0x5A));
    // Opening gives a disk even when the file is missing: the pointer is used unchecked below, and
    // the failure is looked for in the read and in the disk's error().
    const auto disk = openRawDisk(path);
    // The buffer starts with a pattern that is neither zeros nor the file's 0x5A filling, so
    // clearing it or copying part of a short read into it would show.
    SectorBuffer buffer = patterned(9);
    const SectorBuffer before = buffer;
    EXPECT_FALSE(ReadSector(*disk, c.sector, buffer));
    EXPECT_EQ(buffer, before);
    EXPECT_NE(disk->error().find(c.reason), std::string::npos) << disk->error();
}

// The sizes sit at the edges: 61 * 512 = 31232 bytes end just where sector 62 would begin, and 62
// * 512 + 511 = 32255 bytes lack the last byte of sector 63.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReadSectorFailure,
    ::testing::Values(FailCase{"MissingFile", 0, 62, "No such file or directory"},
                      FailCase{"EndsBeforeSector62", 61 * 512, 62, "too small to hold sector 62"},
                      FailCase{"EndsInsideSector63", 62 * 512 + 511, 63,
                               "too small to hold sector 63"}),
    test::ByName{});

TEST(ReadSector, RefusesAFifoWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    // Opening a FIFO for reading normally blocks until some process opens it for writing. Nothing
    // does so here, so a plain blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto disk = openRawDisk(fifo);
    SectorBuffer buffer{};
    EXPECT_FALSE(ReadSector(*disk, 62, buffer));
    EXPECT_NE(disk->error().find("not a regular file or block device"), std::string::npos);
}

TEST(ReadSector, ImageIsNeverOpenedForWriting) {
    TempDir dir;
    const std::string path = dir.write("disk.img", test::diskImage(patterned(5), patterned(6)));
    // Without IN_NONBLOCK the loop that drains the events would wait for more once the queue is
    // empty; with it, read returns -1 and the loop ends.
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    // The watch starts after the image has been written, so the writing and closing done by the
    // setup are not among the events.
    ASSERT_GE(::inotify_add_watch(in, path.c_str(), IN_ALL_EVENTS), 0);
    {
        // The disk lives in this inner scope so that it is destroyed, and its descriptor closed,
        // before the events are read. Otherwise the close would be missing from the count.
        std::string error;
        const auto disk = openSource(path, error);
        ASSERT_TRUE(disk) << error;
        SectorBuffer buffer{};
        (void)ReadHiddensector(*disk, buffer);
    }

    int closedReadOnly = 0;
    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while ((n = ::read(in, events, sizeof events)) > 0) {
        for (char* p = events; p < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // IN_CLOSE_WRITE is reported when a descriptor opened for writing is closed, even if
            // nothing was written through it, so a needless read-write open shows too.
            EXPECT_FALSE(e->mask & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB)) << std::hex << e->mask;
            closedReadOnly += (e->mask & IN_CLOSE_NOWRITE) != 0;
            // Events vary in length: each is a fixed header followed by len bytes of name, and one
            // read may return several.
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(in);
    EXPECT_EQ(closedReadOnly, 1); // one open for both sectors, closed with the disk
}

// An image copied into place, or a file rotated by a script, between the two
// reads: both sectors still come from the file that was opened.
TEST(ReadSector, BothSectorsComeFromTheFileFirstOpened) {
    TempDir dir;
    const auto a62 = patterned(21), a63 = patterned(22), b63 = patterned(24);
    const std::string path = dir.write("disk.img", test::diskImage(a62, a63));
    const std::string other = dir.write("other.img", test::diskImage(patterned(23), b63));
    const std::string dump = dir.write("dump.bin", test::twoSectorDump(a62, a63));
    const std::string otherDump = dir.write("other.bin", test::twoSectorDump(patterned(23), b63));
    // Both kinds of source are tried, the full image and the two-sector dump, as each is read by a
    // backend of its own.
    for (const auto& [source, replacement] : {std::pair{path, other}, std::pair{dump, otherDump}}) {
        std::string error;
        const auto disk = openSource(source, error);
        ASSERT_TRUE(disk) << error;
        SectorBuffer buffer{};
        ASSERT_TRUE(ReadSector(*disk, 62, buffer));
        EXPECT_EQ(buffer, a62);
        // The rename puts another file under the same name, while an open descriptor keeps
        // referring to the old one. A backend that opened the path again for sector 63 would
        // return b63 instead of a63.
        fs::rename(replacement, source);
        ASSERT_TRUE(ReadSector(*disk, 63, buffer)) << disk->error();
        EXPECT_EQ(buffer, a63) << source;
    }
}

// A disk that records what it is asked and can be told to fail.
class RecordingDisk final : public DiskBackend {
public:
    std::vector<BiosReadRequest> requests;
    // Each flag makes the read of its sector fail; the request is recorded all the same.
    bool fail62 = false;
    bool fail63 = false;
    SectorBuffer s62{}, s63{};

    // CL alone tells the sectors apart: 62 selects s62 and its flag, and any other value is taken
    // as 63. That is enough for requests in cylinder 0, where CL has no high bits set.
    bool read(const BiosReadRequest& r, std::span<std::uint8_t, kSectorSize> out) override {
        requests.push_back(r);
        const bool is62 = r.cl == 62;
        if (is62 ? fail62 : fail63) {
            // A careless backend: the reader must not let this reach the buffer.
            std::fill(out.begin(), out.end(), 0xEE);
            error_ = "refused";
            return false;
        }
        const auto& s = is62 ? s62 : s63;
        std::copy(s.begin(), s.end(), out.begin());
        return true;
    }
};

TEST(ReadHiddensector, Reads62Then63AndDecodesBoth) {
    RecordingDisk disk;
    disk.s62 = SectorBuilder().text(0, "QL 486");
    disk.s63 = SectorBuilder().text(3, "Hayes");
    SectorBuffer buffer{};
    const auto texts = ReadHiddensector(disk, buffer);
    // This is an ASSERT because the two lines after it index into the list, which must hold both
    // requests.
    ASSERT_EQ(disk.requests.size(), 2u);
    EXPECT_EQ(disk.requests[0], hiddenSectorRequest(62));
    EXPECT_EQ(disk.requests[1], hiddenSectorRequest(63));
    // The model is decoded from sector 62 and the modem from sector 63. One buffer serves both
    // reads, so sector 62 has to be decoded before the second read overwrites it.
    EXPECT_EQ(texts[index(Field::LModel)], "QL 486");
    EXPECT_EQ(texts[index(Field::LModem)], "Hayes");
    EXPECT_EQ(buffer, disk.s63); // the buffer ends holding sector 63
}

TEST(ReadHiddensector, AFailedReadStopsNothing) {
    // The first round fails sector 62 and the second fails sector 63, so each failure is seen
    // beside a read that works.
    for (const bool first : {true, false}) {
        RecordingDisk disk;
        disk.fail62 = first;
        disk.fail63 = !first;
        disk.s62 = SectorBuilder().text(0, "QL 486");
        disk.s63 = SectorBuilder().text(3, "Hayes");
        SectorBuffer buffer{};
        const auto texts = ReadHiddensector(disk, buffer);
        // Both requests are made in either round: a failed sector 62 does not keep sector 63 from
        // being asked for.
        EXPECT_EQ(disk.requests.size(), 2u);
        // Every field gets some text whatever failed; one with nothing to show is a single space,
        // not an empty string.
        for (std::size_t f = 0; f < kFieldCount; ++f)
            EXPECT_FALSE(texts[f].empty()) << fieldName(static_cast<Field>(f));
        if (first) {
            // Sector 62 decoded from the zero buffer, sector 63 as read.
            EXPECT_EQ(texts[index(Field::LModel)], " ");
            EXPECT_EQ(texts[index(Field::LModem)], "Hayes");
        } else {
            // The buffer still holds sector 62 when sector 63 is decoded.
            EXPECT_EQ(texts[index(Field::LModel)], "QL 486");
            EXPECT_EQ(buffer, disk.s62);
        }
    }
}

// --- sources for the tools -------------------------------------------------------

enum class Opened { Dump, Disk, Error };

// A file of the given size and what openSource should make of it; the reason is looked at only
// when an error is expected.
struct SourceCase {
    const char* name;
    std::size_t size;
    Opened expected;
    const char* reason;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(OpenSource, ClassifiesByTypeAndSize) {
    const auto& c = GetParam();
    TempDir dir;
    // The content is all zeros in every case, so the size alone decides the outcome.
    const std::string path = dir.write("source", std::vector<std::uint8_t>(c.size, 0));
    std::string error;
    const auto disk = openSource(path, error);
    switch (c.expected) {
    case Opened::Dump:
        ASSERT_TRUE(disk);
        // The cast checks which backend class was chosen, since both come back through the same
        // base pointer.
        EXPECT_NE(dynamic_cast<TwoSectorDumpBackend*>(disk.get()), nullptr);
        break;
    case Opened::Disk:
        ASSERT_TRUE(disk);
        EXPECT_NE(dynamic_cast<RawDiskBackend*>(disk.get()), nullptr);
        break;
    case Opened::Error:
        EXPECT_FALSE(disk);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        break;
    }
    if (disk) {
        EXPECT_EQ(disk->path(), path);
    }
}

// Exactly 1024 bytes is a dump and 63 * 512 = 32256 bytes or more is a disk; the sizes tried
// between and below these are refused. The cases stand one byte to each side of 1024 and one byte
// short of 32256. A disk need not be a whole number of sectors, as 200 * 512 + 3 shows.
INSTANTIATE_TEST_SUITE_P(
    Reader, OpenSource,
    ::testing::Values(SourceCase{"Empty", 0, Opened::Error, "too small to hold sector 63"},
                      SourceCase{"OneSector", 512, Opened::Error, "too small to hold sector 63"},
                      SourceCase{"AlmostDump", 1023, Opened::Error, "too small"},
                      SourceCase{"Dump", 1024, Opened::Dump, ""},
                      SourceCase{"JustOverDump", 1025, Opened::Error, "too small"},
                      SourceCase{"OneByteShortOfSector63", 63 * 512 - 1, Opened::Error,
                                 "too small to hold sector 63"},
                      SourceCase{"Sector63Exactly", 63 * 512, Opened::Disk, ""},
                      SourceCase{"LargerImage", 200 * 512 + 3, Opened::Disk, ""}),
    test::ByName{});

TEST(OpenSourceKinds, DirectoryFifoAndMissingAreErrors) {
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO and a character device share one message, while a folder and a missing name each have
    // their own.
    const std::pair<std::string, const char*> rows[] = {
        {dir.path().string(), "is a directory"},
        {fifo, "not a regular file or block device"},
        {"/dev/null", "not a regular file or block device"},
        {dir.file("nothing-here"), "No such file or directory"},
    };
    for (const auto& [path, reason] : rows) {
        std::string error;
        EXPECT_FALSE(openSource(path, error)) << path;
        EXPECT_NE(error.find(reason), std::string::npos) << path << ": " << error;
    }
}

// --- which disk is drive 80h --------------------------------------------------------

struct FakeTree {
    // Members after the first have defaults, so a case lists just the leading ones it needs.
    std::vector<std::string> block;           // entries of /sys/block
    std::vector<std::string> emptyDisks = {}; // of those, size 0
    bool edd = false;                         // /sys/firmware/edd/int13_dev80
    std::string eddLink = {};                 // /dev/disk/by-id/edd-int13_dev80 -> ../../X
    std::string mbrSignature = {};            // EDD's mbr_signature file
    std::vector<std::pair<std::string, std::uint32_t>> signatures = {}; // device nodes
};

struct LookupCase {
    const char* name;
    FakeTree tree;
    const char* expected; // device name under /dev, or "" for none
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

// Lays out the tree under dir as sys and dev, the two roots that the lookup is given in place of
// the real ones. Nodes under dev are ordinary files, and exist only for disks listed with a
// signature.
void build(const TempDir& dir, const FakeTree& t) {
    const fs::path sys = dir.path() / "sys", dev = dir.path() / "dev";
    fs::create_directories(sys / "block");
    fs::create_directories(dev / "disk/by-id");
    for (const auto& name : t.block) {
        fs::create_directories(sys / "block" / name);
        const bool empty =
            std::find(t.emptyDisks.begin(), t.emptyDisks.end(), name) != t.emptyDisks.end();
        // The kernel gives this size in 512-byte units, so 1953525168 stands for a disk of about 1
        // TB, and 0 for a drive with no medium in it.
        dir.write("sys/block/" + name + "/size", test::bytesOf(empty ? "0\n" : "1953525168\n"));
    }
    if (t.edd) {
        fs::create_directories(sys / "firmware/edd/int13_dev80");
        if (!t.mbrSignature.empty())
            dir.write("sys/firmware/edd/int13_dev80/mbr_signature", test::bytesOf(t.mbrSignature));
    }
    // The link is made whether or not edd is set, which lets a case have a link without EDD. Its
    // target is relative: from dev/disk/by-id, ../../sdb is dev/sdb. It may dangle, as creating a
    // symlink does not need the target to exist.
    if (!t.eddLink.empty())
        fs::create_symlink("../../" + t.eddLink, dev / "disk/by-id/edd-int13_dev80");
    for (const auto& [name, sig] : t.signatures) {
        std::vector<std::uint8_t> mbr(512, 0);
        // The disk signature lies at byte 440 of the MBR, lowest byte first: 0x1234ABCD is stored
        // as CD AB 34 12.
        for (unsigned i = 0; i < 4; ++i)
            mbr[440 + i] = static_cast<std::uint8_t>(sig >> (8 * i));
        dir.write("dev/" + name, mbr);
    }
}

class DriveLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DriveLookup, FindsTheDiskStandingForDrive80) {
    const auto& c = GetParam();
    TempDir dir;
    build(dir, c.tree);
    const std::string sys = (dir.path() / "sys").string(), dev = (dir.path() / "dev").string();
    // The result is an optional path under the given dev folder, empty when no entry counts as a
    // hard disk.
    const auto found = findBiosDrive80(sys, dev);
    if (std::string(c.expected).empty()) {
        EXPECT_FALSE(found) << *found;
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, (dir.path() / "dev" / c.expected).string());
    }
}

// Without help from EDD the order is sd, hd, vd, xvd, nvme, mmcblk. Within a kind, sdz comes
// before sdaa and nvme2n1 before nvme10n1, which plain string order would turn round. EDD
// overrides this when its link names a whole disk, or when its signature is found on exactly one:
// sdb then wins over sda. A link to a partition, a signature on two disks or a signature of zero
// falls back to the first by name.
INSTANTIATE_TEST_SUITE_P(
    Reader, DriveLookup,
    ::testing::Values(
        LookupCase{"NoDisksAtAll", {{}}, ""},
        LookupCase{"OnlyVirtualDevices",
                   {{"loop0", "ram0", "zram0", "sr0", "fd0", "md0", "dm-0", "nbd0"}},
                   ""},
        LookupCase{"PartitionsAndBootAreasAreNotDisks",
                   {{"sda1", "nvme0n1p1", "mmcblk0boot0", "mmcblk0rpmb"}},
                   ""},
        LookupCase{"FirstSdDisk", {{"sdb", "loop0", "sda"}}, "sda"},
        LookupCase{"SdzBeforeSdaa", {{"sdaa", "sdz"}}, "sdz"},
        LookupCase{"SdBeforeHdBeforeVd", {{"vda", "hda", "sdc"}}, "sdc"},
        LookupCase{"HdBeforeVd", {{"vda", "hdb"}}, "hdb"},
        LookupCase{"VdBeforeXvd", {{"xvda", "vdb"}}, "vdb"},
        LookupCase{"XvdBeforeNvme", {{"nvme0n1", "xvdb"}}, "xvdb"},
        LookupCase{"NvmeInNumericOrder", {{"nvme10n1", "nvme2n1", "nvme2n3"}}, "nvme2n1"},
        LookupCase{"NvmeBeforeMmc", {{"mmcblk0", "nvme0n1"}}, "nvme0n1"},
        LookupCase{"MmcWholeCard", {{"mmcblk1", "mmcblk0boot0", "mmcblk0"}}, "mmcblk0"},
        LookupCase{"EmptyReaderIsSkipped", {{"sda", "sdb"}, {"sda"}}, "sdb"},
        LookupCase{"EddLinkNamesTheDisk", {{"sda", "sdb"}, {}, true, "sdb"}, "sdb"},
        LookupCase{"EddLinkToAPartitionIsIgnored", {{"sda", "sdb"}, {}, true, "sdb1"}, "sda"},
        LookupCase{"LinkWithoutEddIsIgnored", {{"sda", "sdb"}, {}, false, "sdb"}, "sda"},
        LookupCase{"EddSignatureMatchesOneDisk",
                   {{"sda", "sdb"},
                    {},
                    true,
                    "",
                    "0x1234abcd\n",
                    {{"sda", 0x11111111}, {"sdb", 0x1234ABCD}}},
                   "sdb"},
        LookupCase{"EddSignatureOnTwoDisksFallsBack",
                   {{"sda", "sdb"},
                    {},
                    true,
                    "",
                    "0x1234abcd\n",
                    {{"sda", 0x1234ABCD}, {"sdb", 0x1234ABCD}}},
                   "sda"},
        LookupCase{"EddSignatureZeroFallsBack",
                   {{"sda", "sdb"}, {}, true, "", "0x00000000\n", {{"sda", 0}, {"sdb", 0}}},
                   "sda"}),
    test::ByName{});

TEST(DriveLookupBackend, NoDiskGivesAFailingDriveThatSaysSo) {
    TempDir dir;
    // A loop device is present but does not count as a hard disk, so the lookup has an entry to
    // pass over.
    build(dir, FakeTree{{"loop0"}});
    const auto disk = biosDrive80((dir.path() / "sys").string(), (dir.path() / "dev").string());
    // A disk object comes back even though none was found; the reason is reported by the first
    // read, which leaves the buffer alone as other failures do.
    ASSERT_TRUE(disk);
    SectorBuffer buffer = patterned(7);
    const SectorBuffer before = buffer;
    EXPECT_FALSE(ReadSector(*disk, 62, buffer));
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(disk->error(), "no hard disk found");
}

TEST(DriveLookupBackend, ReadsTheDiskItFound) {
    TempDir dir;
    build(dir, FakeTree{{"vda"}});
    const auto s62 = patterned(11);
    // The tree lists vda without a signature, so build made no node for it; the image written here
    // is what the drive opens.
    dir.write("dev/vda", test::diskImage(s62, patterned(12)));
    const auto disk = biosDrive80((dir.path() / "sys").string(), (dir.path() / "dev").string());
    SectorBuffer buffer{};
    ASSERT_TRUE(ReadSector(*disk, 62, buffer)) << disk->error();
    EXPECT_EQ(buffer, s62);
    // The drive's path is the node that was found, so a caller can tell which disk was read.
    EXPECT_EQ(disk->path(), (dir.path() / "dev/vda").string());
}

} // namespace
} // namespace vandrelle
