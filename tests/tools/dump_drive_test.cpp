// vandrelle-dump with no SOURCE: the disk standing for BIOS drive 80h, and
// what the user is told when it cannot be read.

#include "../sectors/sector_builder.h"
#include "../sectors/temp_dir.h"

#include "sectors/backends.h"
#include "tools/dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vandrelle {
namespace {

using test::SectorBuilder;
using test::TempDir;

struct Captured {
    int status = -1;
    std::string out;
    std::string err;
};

std::string contents(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

Captured runWith(const std::vector<std::string>& args, dump::DriveLookup drive80) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Captured c;
    c.status = dump::run(args, out, err, drive80);
    c.out = contents(out);
    c.err = contents(err);
    return c;
}

// A disk that was found but whose open is refused, as the reader words it.
class RefusedDisk final : public DiskBackend {
public:
    RefusedDisk() { path_ = "/dev/sdq"; }
    bool read(const BiosReadRequest&, std::span<std::uint8_t, kSectorSize>) override {
        error_ = "Permission denied: reading the raw disk /dev/sdq needs root or membership of "
                 "the disk group";
        return false;
    }
};

std::string gImage; // the disk the found-drive lookup hands out

const std::string kInstead =
    "; a disk image, a block device or a two-sector dump can be named as SOURCE instead\n";

TEST(DumpDrive80, NoDiskSaysSoAndWhatElseWorks) {
    const auto r = runWith({"--json"}, []() -> std::unique_ptr<DiskBackend> { return noDisk(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vandrelle-dump: BIOS drive 80h: no hard disk found" + kInstead);
}

TEST(DumpDrive80, RefusedDiskIsNamedAsDrive80) {
    const auto r = runWith(
        {}, []() -> std::unique_ptr<DiskBackend> { return std::make_unique<RefusedDisk>(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vandrelle-dump: /dev/sdq (BIOS drive 80h): Permission denied: reading the "
                     "raw disk /dev/sdq needs root or membership of the disk group" +
                         kInstead);
}

TEST(DumpDrive80, FoundDiskIsTheSource) {
    TempDir dir;
    gImage = dir.write("disk.img", test::diskImage(SectorBuilder().text(0, "Tower"),
                                                   SectorBuilder().put(238, {1})));
    const auto r =
        runWith({"--json"}, []() -> std::unique_ptr<DiskBackend> { return openRawDisk(gImage); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("{\"source\":\"" + gImage +
                                  "\",\"format\":\"raw\",\"LModel\":\"Tower\","))
        << r.out;
    EXPECT_NE(r.out.find("\"LBIOSType\":\"AMI\"}"), std::string::npos) << r.out;
}

} // namespace
} // namespace vandrelle
