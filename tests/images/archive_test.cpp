// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The archive reader in-process, on archives made at test time by zip, 7z,
// tar and the compressors (make_archives.py): what it opens and leaves
// open, where it takes images out to, its bounds, its progress and Cancel.

#include "tests/images/archive_fixtures.h"
#include "tests/sectors/temp_dir.h"
#include "tests/support/descriptors.h"

#include "images/container.h"
#include "images/tempfile.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// What a walk handed over, and what it was told.
struct Seen final : DiskVisitor {
    std::function<bool(std::string_view)> wanted = [](std::string_view) {
        return true;
    };
    std::function<bool(std::string_view, std::uint64_t, std::uint64_t)> told =
        [](std::string_view, std::uint64_t, std::uint64_t) {
            return true;
        };
    std::vector<FoundDisk> disks;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extraction; // done, total
    std::function<void(FoundDisk&)> onFound = [](FoundDisk&) {
    };

    bool wants(std::string_view entry) override { return wanted(entry); }
    bool found(FoundDisk disk) override {
        onFound(disk);
        disks.push_back(std::move(disk));
        return true;
    }
    bool progress(std::string_view entry, std::uint64_t done, std::uint64_t total) override {
        if (!entry.empty())
            extraction.emplace_back(done, total);
        return told(entry, done, total);
    }
};

class Archives : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        for (const test::ArchiveRow& row : test::makeArchives(*dir_))
            (row.kind == "entry" ? archives_ : refused_).insert(row.source);
        ASSERT_GT(archives_.size(), 20u);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Walks `file` (under the fixtures) with `options` changed by `change`.
    static bool walk(const std::string& file, Seen& seen, std::string& error,
                     const std::function<void(SourceOptions&)>& change = {}) {
        SourceOptions options = images::sourceOptions();
        if (change)
            change(options);
        return forEachDisk(dir_->file(file), seen, error, options);
    }

    static TempDir* dir_;
    static std::set<std::string> archives_;
    static std::set<std::string> refused_;
};

TempDir* Archives::dir_ = nullptr;
std::set<std::string> Archives::archives_;
std::set<std::string> Archives::refused_;

std::size_t descriptors() {
    return test::openDescriptors().size();
}

std::size_t writableUnder(const fs::path& root) {
    std::size_t n = 0;
    for (const test::OpenDescriptor& d : test::openDescriptorsUnder(root))
        n += (d.flags & O_ACCMODE) != O_RDONLY ? 1 : 0;
    return n;
}

// A folder of its own for $TMPDIR while the object lives.
class PrivateTmp {
public:
    PrivateTmp() : old_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    ~PrivateTmp() {
        if (old_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_.c_str(), 1);
    }
    [[nodiscard]] const fs::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string old_;
};

// Every archive and every refusal: the archives are read through read-only
// descriptors, an image taken out lives in a file of no name in $TMPDIR,
// read through a read-only descriptor, and nothing is left open or behind.
TEST_F(Archives, NothingIsWrittenOrLeftBehind) {
    const PrivateTmp tmp;
    const std::size_t before = descriptors();
    std::set<std::string> all = archives_;
    all.insert(refused_.begin(), refused_.end());
    for (const std::string& source : all) {
        Seen seen;
        seen.onFound = [&](FoundDisk& disk) {
            EXPECT_EQ(writableUnder(dir_->path()), 0u) << source;
            // The file an image was taken out into: open, read-only, with no name.
            EXPECT_EQ(writableUnder(tmp.path()), 0u) << source;
            EXPECT_TRUE(test::entriesOf(tmp.path()).empty()) << source;
            if (disk.disk) {
                SectorBuffer buffer{};
                EXPECT_TRUE(ReadSector(*disk.disk, kSecondHiddenSector, buffer))
                    << source << ": " << disk.entry << ": " << disk.disk->error();
            }
        };
        std::string error;
        const bool read = walk(source, seen, error);
        EXPECT_EQ(read, archives_.contains(source) || !seen.disks.empty())
            << source << ": " << error;
        seen.disks.clear();
        EXPECT_EQ(descriptors(), before) << source << " left a descriptor open";
        EXPECT_TRUE(test::entriesOf(tmp.path()).empty()) << source << " left a file behind";
    }
}

TEST_F(Archives, AContainerIsTakenOutIntoAFileOfNoName) {
    const PrivateTmp tmp;
    Seen seen;
    bool checked = false;
    seen.onFound = [&](FoundDisk& disk) {
        ASSERT_TRUE(disk.disk) << disk.error;
        std::size_t taken = 0;
        for (const test::OpenDescriptor& d : test::openDescriptorsUnder(tmp.path())) {
            ++taken;
            EXPECT_EQ(d.flags & O_ACCMODE, O_RDONLY) << d.target;
            EXPECT_TRUE(d.target.ends_with("(deleted)") || d.target.find("/#") != std::string::npos)
                << d.target;
        }
        EXPECT_GE(taken, 1u);
        checked = true;
    };
    std::string error;
    ASSERT_TRUE(walk("archives/vhd.zip", seen, error)) << error;
    EXPECT_TRUE(checked);
    // Told as it went, up to the whole entry.
    ASSERT_FALSE(seen.extraction.empty());
    for (std::size_t i = 1; i < seen.extraction.size(); ++i)
        EXPECT_GE(seen.extraction[i].first, seen.extraction[i - 1].first);
    EXPECT_EQ(seen.extraction.back().first, seen.extraction.back().second);
    EXPECT_EQ(seen.extraction.back().second, fs::file_size(dir_->file("archives/disk.vhd")));
}

TEST_F(Archives, CancelEndsTheWalkWithNothingLeft) {
    const PrivateTmp tmp;
    const std::size_t before = descriptors();
    for (const bool whileTakingOut : {true, false}) {
        Seen seen;
        seen.told = [whileTakingOut](std::string_view entry, std::uint64_t, std::uint64_t) {
            return entry.empty() == whileTakingOut;
        };
        std::string error;
        EXPECT_FALSE(walk("archives/vhd.zip", seen, error));
        EXPECT_EQ(error, "cancelled");
        EXPECT_TRUE(seen.disks.empty());
        EXPECT_EQ(descriptors(), before);
        EXPECT_TRUE(test::entriesOf(tmp.path()).empty());
    }
}

TEST_F(Archives, AnImageNotWantedIsNotTakenOut) {
    Seen seen;
    std::vector<std::string> offered;
    seen.wanted = [&](std::string_view entry) {
        offered.emplace_back(entry);
        return false;
    };
    std::string error;
    EXPECT_TRUE(walk("archives/vhd.zip", seen, error)) << error;
    EXPECT_EQ(offered, std::vector<std::string>{"disk.vhd"});
    EXPECT_TRUE(seen.disks.empty());
    EXPECT_TRUE(seen.extraction.empty());
}

// Each bound stops what would cost more, and its error names it; what was
// found before it stands.
TEST_F(Archives, BoundsStopAndNameThemselves) {
    // A zip whose headers say its VHD is 100,000 bytes: the data says otherwise.
    TempDir scratch;
    {
        std::ifstream in(dir_->file("archives/vhd.zip"), std::ios::binary);
        std::string zip((std::istreambuf_iterator<char>(in)), {});
        const auto lie = [&](std::size_t at) {
            const std::uint32_t size = 100000;
            zip.replace(at, 4, reinterpret_cast<const char*>(&size), 4);
        };
        lie(22);                           // the local header's uncompressed size
        lie(zip.rfind("PK\x01\x02") + 24); // the central directory's
        std::ofstream(scratch.file("liar.zip"), std::ios::binary) << zip;
    }
    struct Row {
        std::string file;
        std::function<void(ArchiveLimits&)> limit;
        std::size_t disks;   // found before the bound
        std::string archive; // the walk's error
        std::string entry;   // or the entry's
    };
    const Row rows[] = {
        // README.TXT, Win311/disk.img, NOTES.TXT, DOS622/disk.img: two images.
        {"archives/three.zip", [](ArchiveLimits& l) { l.entries = 4; }, 2,
         "it holds more than 4 entries", ""},
        // Eight entries, three images: a bound of eight is not passed.
        {"archives/three.zip", [](ArchiveLimits& l) { l.entries = 8; }, 3, "", ""},
        {"archives/vhd.zip", [](ArchiveLimits& l) { l.extracted = 1 << 20; }, 1, "",
         "2.0 MiB: an image in an archive is taken out to be read, up to 1 MiB"},
        {scratch.file("liar.zip"), [](ArchiveLimits& l) { l.extracted = 1 << 20; }, 1, "",
         "larger than the 1 MiB an image in an archive is taken out up to"},
        // Solid: DOS622/disk.img is decompressed whole to reach Win311/disk.img,
        // and so is that to pass it over.
        {"archives/three.7z", [](ArchiveLimits& l) { l.decompressed = 4 << 20; }, 2,
         "more than 4 MiB of its entries were decompressed", ""},
    };
    for (const Row& row : rows) {
        Seen seen;
        std::string error;
        const std::string file = row.file.starts_with("/") ? row.file : dir_->file(row.file);
        SourceOptions options = images::sourceOptions();
        row.limit(options.limits);
        const bool read = forEachDisk(file, seen, error, options);
        EXPECT_EQ(read, row.archive.empty()) << row.file << ": " << error;
        EXPECT_NE(error.find(row.archive), std::string::npos) << row.file << ": " << error;
        ASSERT_EQ(seen.disks.size(), row.disks) << row.file;
        if (!row.entry.empty()) {
            EXPECT_FALSE(seen.disks.back().disk) << row.file;
            EXPECT_NE(seen.disks.back().error.find(row.entry), std::string::npos)
                << row.file << ": " << seen.disks.back().error;
        } else {
            EXPECT_TRUE(seen.disks.back().disk) << row.file << ": " << seen.disks.back().error;
        }
    }
}

TEST(TemporaryFile, HasNoNameAndIsTheUsersAlone) {
    for (const bool useTmpfile : {true, false}) {
        TempDir dir;
        std::string error;
        const UniqueFd fd = images::openTemporaryFile(dir.path().string(), error, useTmpfile);
        ASSERT_TRUE(fd) << error;
        EXPECT_TRUE(test::entriesOf(dir.path()).empty()) << useTmpfile;
        struct stat st {};
        ASSERT_EQ(::fstat(fd.get(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(::write(fd.get(), "x", 1), 1);
    }
    std::string error;
    EXPECT_FALSE(images::openTemporaryFile("/nonexistent-folder", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace vandrelle
