// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump with no SOURCE: the disk standing for BIOS drive 80h, and
// what the user is told when it cannot be read.

#include "../sectors/sector_builder.h"
#include "../sectors/temp_dir.h"

#include "sectors/backends.h"
#include "sectors/disk.h"
#include "tools/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace vandrelle {
namespace {

using test::contents;
using test::SectorBuilder;
using test::TempDir;

struct Captured {
    int status = -1;
    std::string out;
    std::string err;
};

Captured runWith(const std::vector<std::string>& args, dump::DriveLookup drive80) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Captured c;
    c.status = dump::run(dump::argumentList(args), out, err, drive80);
    c.out = contents(out);
    c.err = contents(err);
    return c;
}

// A disk that was found but whose open is refused, by the system and by
// UDisks2, as the reader words it.
std::unique_ptr<DiskBackend> refusedDisk() {
    return std::make_unique<UnreadableDiskBackend>(
        "/dev/sdq",
        refusedOpenText(EACCES, "UDisks2 refused (org.freedesktop.UDisks2.Error.NotAuthorized)"));
}

// Sector 62 reads (all zeros), sector 63 does not.
class HalfReadDisk final : public DiskBackend {
public:
    HalfReadDisk() { path_ = "/dev/sdq"; }
    bool read(const BiosReadRequest& request, std::span<std::uint8_t, kSectorSize> out) override {
        if (request.cl == kFirstHiddenSector) {
            std::fill(out.begin(), out.end(), std::uint8_t{0});
            return true;
        }
        error_ = "Input/output error";
        return false;
    }
};

std::string gImage; // the disk the found-drive lookup hands out

const std::string kInstead =
    "; a disk image, a block device or a two-sector dump can be named as SOURCE instead\n";

TEST(DumpDrive80, NoDiskSaysSoAndWhatElseWorks) {
    const auto r = runWith({"--json"}, noDisk);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vandrelle-dump: BIOS drive 80h: no hard disk found" + kInstead);
}

TEST(DumpDrive80, RefusedDiskIsNamedAsDrive80) {
    const auto r = runWith({}, refusedDisk);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string root =
        ::geteuid() == 0 ? " even for root (a container or sandbox can keep disks out of reach)"
                         : "";
    EXPECT_EQ(r.err, "vandrelle-dump: /dev/sdq (BIOS drive 80h): cannot read the hidden sectors: "
                     "permission denied" +
                         root +
                         ", and UDisks2 refused (org.freedesktop.UDisks2.Error.NotAuthorized)" +
                         kInstead);
}

// A failed read is no empty record, even when what was read is all zeros.
TEST(DumpDrive80, AFailedReadGivesTheFailureAlone) {
    const auto r = runWith({"--json"}, []() -> std::unique_ptr<DiskBackend> {
        return std::make_unique<HalfReadDisk>();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vandrelle-dump: /dev/sdq (BIOS drive 80h): Input/output error" + kInstead);
}

TEST(DumpDrive80, FoundDiskIsTheSource) {
    TempDir dir;
    gImage = dir.write("disk.img", test::diskImage(SectorBuilder().text(0, "Tower"),
                                                   SectorBuilder().put(238, {1})));
    const auto r =
        runWith({"--json"}, []() -> std::unique_ptr<DiskBackend> { return openRawDisk(gImage); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(
        r.out.starts_with("{\"source\":\"" + gImage +
                          "\",\"format\":\"raw\",\"record\":\"present\",\"LModel\":\"Tower\","))
        << r.out;
    EXPECT_NE(r.out.find("\"LBIOSType\":\"AMI\"}"), std::string::npos) << r.out;
}

} // namespace
} // namespace vandrelle
