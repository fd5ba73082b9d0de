// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The container readers: images made at test time by qemu-img, ewfacquire and
// the compressors (make_fixtures.py), opened only for reading and read only
// from the files first opened; and the rule for the names an image gives.

#include "tests/sectors/temp_dir.h"
#include "tests/support/descriptors.h"

#include "images/beside.h"
#include "images/container.h"
#include "images/libyal.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Fixture {
    std::string kind; // good, damaged, refused
    std::string file;
    std::string value;
};

class Containers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::string command = std::string(VANDRELLE_PYTHON) + " " + VANDRELLE_MAKE_FIXTURES +
                                    " " + dir_->path().string() + " " + VANDRELLE_RECORD;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream manifest(dir_->file("manifest.txt"));
        for (std::string line; std::getline(manifest, line);) {
            std::istringstream row(line);
            Fixture f;
            std::getline(row, f.kind, '\t');
            std::getline(row, f.file, '\t');
            std::getline(row, f.value);
            fixtures_.push_back(f);
        }
        ASSERT_GT(fixtures_.size(), 40u);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static std::unique_ptr<DiskBackend> open(const std::string& file, std::string& error) {
        return openSource(dir_->file(file), error, images::sourceOptions());
    }

    static TempDir* dir_;
    static std::vector<Fixture> fixtures_;
};

TempDir* Containers::dir_ = nullptr;
std::vector<Fixture> Containers::fixtures_;

TEST_F(Containers, NothingIsOpenedForWritingOrLeftOpen) {
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    for (const char* sub : {"", "bases", "damaged", "refused"}) {
        ASSERT_GE(::inotify_add_watch(in, (dir_->path() / sub).c_str(),
                                      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE |
                                          IN_DELETE | IN_MOVE),
                  0);
    }
    std::size_t seen = 0, opened = 0;
    for (const Fixture& f : fixtures_) {
        std::string error;
        auto disk = open(f.file, error);
        opened += disk ? 1u : 0u;
        // Everything a library opened is still open while the disk lives.
        for (const auto& [target, flags] : test::openDescriptorsUnder(dir_->path())) {
            EXPECT_EQ(flags & O_ACCMODE, O_RDONLY)
                << f.file << ": " << target << " flags " << flags;
            ++seen;
        }
        if (disk) {
            SectorBuffer buffer{};
            (void)ReadHiddensector(*disk, buffer);
        }
        disk.reset();
        EXPECT_TRUE(test::openDescriptorsUnder(dir_->path()).empty())
            << f.file << " left a file open";
    }
    EXPECT_GT(seen, opened); // the libraries' own descriptors were looked at too
    alignas(inotify_event) std::array<char, 4096> events{};
    const ssize_t n = ::read(in, events.data(), events.size());
    EXPECT_LE(n, 0) << "a fixture was changed: mask "
                    << (n > 0 ? reinterpret_cast<const inotify_event*>(events.data())->mask : 0);
    ::close(in);
}

// An image copied into place between the open and the reads: every read
// still comes from the file that was opened, whichever library reads it.
TEST_F(Containers, ReadsComeFromTheFilesFirstOpened) {
    SectorBuffer want62{}, want63{};
    {
        std::string error;
        auto raw = open("raw.img", error);
        ASSERT_TRUE(raw) << error;
        ASSERT_TRUE(ReadSector(*raw, 62, want62) && ReadSector(*raw, 63, want63));
    }
    for (const Fixture& f : fixtures_) {
        // Images of one file only: the others' files are found by their names.
        if (f.kind != "good" || f.file == "disk.E01" || f.file == "split.vmdk" ||
            f.file == "flat.vmdk" || f.file.starts_with("child"))
            continue;
        const fs::path copy = dir_->path() / ("moved-" + f.file);
        fs::copy_file(dir_->path() / f.file, copy);
        std::string error;
        auto disk = openSource(copy.string(), error, images::sourceOptions());
        ASSERT_TRUE(disk) << f.file << ": " << error;
        // The same kind of image, holding zeros where the record was.
        const fs::path other = dir_->path() / ("other-" + f.file);
        fs::copy_file(dir_->path() / f.file, other);
        fs::resize_file(other, 0);
        fs::resize_file(other, fs::file_size(copy));
        fs::rename(other, copy);
        SectorBuffer got62{}, got63{};
        EXPECT_TRUE(ReadSector(*disk, 62, got62)) << f.file << ": " << disk->error();
        EXPECT_TRUE(ReadSector(*disk, 63, got63)) << f.file << ": " << disk->error();
        EXPECT_EQ(got62, want62) << f.file;
        EXPECT_EQ(got63, want63) << f.file;
        disk.reset();
        fs::remove(copy);
    }
}

TEST_F(Containers, WithoutTheirReadersTheyAreRefusedByName) {
    for (const char* file : {"fixed.vhd", "v2.qcow2", "disk.E01", "raw.img.xz"}) {
        std::string error;
        EXPECT_FALSE(openSource(dir_->file(file), error)) << file;
        EXPECT_NE(error.find("this program reads no"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(openSource(dir_->file("static.vdi"), error)) << error;
}

// --- libmagic's second opinion -------------------------------------------------

// libmagic knows the formats our signatures know, in words that its table of
// names takes: a refused fixture is named by it too.
TEST_F(Containers, LibmagicNamesWhatTheSignaturesKnow) {
    for (const char* file :
         {"refused/newc.cpio", "refused/disk.a", "refused/disk.qed", "refused/disk.luks",
          "refused/growing.bochs", "refused/ext4.img", "raw.img.gz", "raw.img.xz", "raw.img.bz2",
          "raw.img.zst", "raw.img.lz4", "raw.img.lz", "refused/raw.img.lzo", "v2.qcow2",
          "dynamic.vdi", "sparse.vmdk", "dynamic.vhd"}) {
        std::ifstream in(dir_->file(file), std::ios::binary);
        std::vector<std::uint8_t> head(kHeadSize);
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        EXPECT_TRUE(images::secondOpinion(head).ends_with("(so libmagic says), not a disk image"))
            << file << ": " << images::secondOpinion(head);
    }
}

// Of random bytes libmagic calls one file in sixteen something; none of
// those guesses is a name that refuses an image.
TEST(SecondOpinion, NamesNoRandomBytes) {
    std::mt19937_64 random(19);
    std::vector<std::uint8_t> head(kHeadSize);
    std::size_t refused = 0;
    for (int file = 0; file < 2000; ++file) {
        for (std::size_t i = 0; i < head.size(); i += 8) {
            const std::uint64_t r = random();
            for (std::size_t b = 0; b < 8; ++b)
                head[i + b] = static_cast<std::uint8_t>(r >> (8 * b));
        }
        const std::string said = images::secondOpinion(head);
        if (!said.empty() && ++refused <= 5)
            ADD_FAILURE() << "random file " << file << ": " << said;
    }
    EXPECT_EQ(refused, 0u);
}

// --- the names an image gives --------------------------------------------------

TEST(Beside, NamesResolveInsideTheImagesFolderOnly) {
    TempDir dir;
    dir.write("disk.img", {1, 2, 3});
    dir.write("sub/extent.img", {4, 5});
    TempDir elsewhere;
    elsewhere.write("secret.img", {6});
    fs::create_symlink("disk.img", dir.path() / "inside-link");
    fs::create_symlink(elsewhere.file("secret.img"), dir.path() / "outside-link");
    fs::create_symlink("../" + elsewhere.path().filename().string() + "/secret.img",
                       dir.path() / "climbing-link");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder");
    const UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);

    struct Row {
        std::string name;
        std::uint64_t size; // 0: refused
        const char* reason;
    };
    const Row rows[] = {
        {"disk.img", 3, ""},
        {"sub/extent.img", 2, ""},
        {"sub/../disk.img", 3, ""},
        {"inside-link", 3, ""},
        {dir.file("disk.img"), 3, ""}, // an absolute name of this very folder
        {"../" + elsewhere.path().filename().string() + "/secret.img", 0, "outside"},
        {elsewhere.file("secret.img"), 0, "outside"},
        {"outside-link", 0, "outside"},
        {"climbing-link", 0, "outside"},
        {"/etc/passwd", 0, "outside"},
        {"pipe", 0, "not a regular file"}, // and never opened, so nothing waits on it
        {"folder", 0, "directory"},
        {"missing.img", 0, "No such file"},
        {"", 0, "empty"},
    };
    for (const Row& r : rows) {
        images::BesideFile file;
        std::string error;
        const bool opened = images::openBeside(folder.get(), r.name, file, error);
        EXPECT_EQ(opened, r.size != 0) << r.name << ": " << error;
        if (opened) {
            EXPECT_EQ(file.size, r.size) << r.name;
            EXPECT_EQ(::fcntl(file.fd.get(), F_GETFL) & O_ACCMODE, O_RDONLY) << r.name;
        } else {
            EXPECT_NE(error.find(r.reason), std::string::npos) << r.name << ": " << error;
        }
    }
}

TEST(Beside, NamesAreRelativeToTheImageThatGivesThem) {
    EXPECT_EQ(images::nameBeside("", "base.qcow2"), "base.qcow2");
    EXPECT_EQ(images::nameBeside("bases/mid.qcow2", "base.qcow2"), "bases/base.qcow2");
    EXPECT_EQ(images::nameBeside("bases/mid.qcow2", "../top.qcow2"), "bases/../top.qcow2");
    EXPECT_EQ(images::nameBeside("bases/mid.qcow2", "/abs/base.qcow2"), "/abs/base.qcow2");
}

TEST(LibyalReason, IsTheInnermostLineWithoutTheFunctionName) {
    const std::pair<const char*, const char*> rows[] = {
        {"libvhdi_file_footer_read_data: unsupported signature.\n"
         "libvhdi_file_open: unable to open file: /proc/self/fd/3.",
         "unsupported signature"},
        {"libqcow_file_header_read_data: unsupported incompatible features flags: 0x00000008.",
         "unsupported incompatible features flags: 0x00000008"},
        {"no function here: just words.", "no function here: just words"},
        {"", "no reason given"},
    };
    for (const auto& [backtrace, reason] : rows)
        EXPECT_EQ(images::reasonOf(backtrace), reason) << backtrace;
}

} // namespace
} // namespace vandrelle
