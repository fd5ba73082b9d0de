// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The container readers: images made at test time by qemu-img, ewfacquire and
// the compressors (make_fixtures.py), opened only for reading and read only
// from the files first opened; and the rule for the names an image gives.

#include "tests/sectors/temp_dir.h"
#include "tests/support/descriptors.h"

#include "images/beside.h"
#include "images/bochs.h"
#include "images/container.h"
#include "images/libyal.h"
#include "images/qcow.h"
#include "images/readers.h"
#include "images/streambound.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One tab-separated row of the manifest. `kind` decides which tests pick the row up, and what
// `value` means depends on that kind.
struct Fixture {
    std::string kind; // good, damaged, refused, ...
    std::string file;
    // For kind "qemu" this names a file holding the expected bytes of sectors 62 and 63; for
    // "refused" in StreamBounds it is the words the refusal must contain; some "good" images are
    // told apart by it, such as "raw+split".
    std::string value;
};

// What the fixture maker `script` makes in `dir`, as its manifest lists it.
std::vector<Fixture> makeFixtures(const char* script, const TempDir& dir,
                                  const std::string& options = "") {
    // The parts are joined unquoted and split again by the shell, so the paths must hold no
    // spaces. `options` is appended straight after the record's path, so it has to begin with a
    // space of its own, as " --quick" does.
    const std::string command = std::string(VANDRELLE_PYTHON) + " " + script + " " +
                                dir.path().string() + " " + VANDRELLE_RECORD + options;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns one. After a failed run the suites' own check on the number of fixtures
    // stops them.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<Fixture> fixtures;
    std::ifstream manifest(dir.file("manifest.txt"));
    // Fields are taken in order: the first two end at a tab, the third takes the rest of the line,
    // further tabs included. A row with fewer fields leaves the later ones empty.
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream row(line);
        Fixture f;
        std::getline(row, f.kind, '\t');
        std::getline(row, f.file, '\t');
        std::getline(row, f.value);
        fixtures.push_back(f);
    }
    return fixtures;
}

// The images are slow to make, so one folder of them serves the whole suite. The tests share these
// files: one that adds or replaces a file there must take it away again, and changed fields are
// tried on copies.
class Containers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        fixtures_ = makeFixtures(VANDRELLE_MAKE_FIXTURES, *dir_);
        // Most tests loop over the fixtures and skip the kinds they don't want, so with an empty
        // or short manifest they would pass without checking anything. This count prevents that.
        ASSERT_GT(fixtures_.size(), 40u);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Opens a fixture by its manifest name with the container readers plugged in through
    // `sourceOptions()`. Null means it was refused, with the reason in `error`.
    static std::unique_ptr<DiskBackend> open(const std::string& file, std::string& error) {
        return openSource(dir_->file(file), error, images::sourceOptions());
    }

    // A pointer, so that the folder is made in SetUpTestSuite and removed in TearDownTestSuite,
    // not during static initialisation and destruction.
    static TempDir* dir_;
    static std::vector<Fixture> fixtures_;
};

TempDir* Containers::dir_ = nullptr;
std::vector<Fixture> Containers::fixtures_;

// Two checks run side by side: the access mode of the descriptors this process holds while a disk
// is open, and an inotify watch over the folder, which also catches a file opened for writing and
// closed again before the descriptors are listed.
TEST_F(Containers, NothingIsOpenedForWritingOrLeftOpen) {
    // Non-blocking, because the expected outcome is that there is no event: the read at the end
    // must then fail at once and not wait for one.
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    // An inotify watch covers the entries of one folder and not those of its subfolders, so the
    // folders are gathered first and watched one by one.
    std::vector<fs::path> folders{dir_->path()};
    for (const auto& entry : fs::recursive_directory_iterator(dir_->path())) {
        // Links to folders are left out, so that the watch stays on what lies in the fixture
        // folder itself.
        if (entry.is_directory() && !entry.is_symlink())
            folders.push_back(entry.path());
    }
    for (const fs::path& folder : folders) {
        // IN_CLOSE_WRITE reports a file that was opened for writing even if no byte was written,
        // and IN_ATTRIB a change of mode or times. Plain opens and reads are not in the mask, so
        // reading an image raises no event.
        ASSERT_GE(::inotify_add_watch(in, folder.c_str(),
                                      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE |
                                          IN_DELETE | IN_MOVE),
                  0);
    }
    // `opened` counts the images that opened, `seen` the descriptors found under the folder while
    // they were open.
    std::size_t seen = 0, opened = 0;
    for (const Fixture& f : fixtures_) {
        std::string error;
        auto disk = open(f.file, error);
        opened += disk ? 1u : 0u;
        // Everything a library opened is still open while the disk lives.
        for (const auto& [target, flags] : test::openDescriptorsUnder(dir_->path())) {
            // O_ACCMODE cuts the flags down to the access mode, so extra flags such as O_CLOEXEC
            // don't disturb the comparison.
            EXPECT_EQ(flags & O_ACCMODE, O_RDONLY)
                << f.file << ": " << target << " flags " << flags;
            ++seen;
        }
        // Reading may take paths through a library that opening does not. The result is dropped,
        // because damaged images are among the fixtures and may rightly fail here; what counts is
        // what the read does to the files.
        if (disk) {
            SectorBuffer buffer{};
            (void)ReadHiddensector(*disk, buffer);
        }
        // The disk has to go before the next check, since its files stay open as long as it lives.
        // For a refused image this does nothing, and the check shows that the failed open cleaned
        // up after itself.
        disk.reset();
        EXPECT_TRUE(test::openDescriptorsUnder(dir_->path()).empty())
            << f.file << " left a file open";
    }
    // If the listing missed the files that libraries open themselves, the access mode check above
    // would prove little. More descriptors than opened images shows that at least some image had
    // more than one.
    EXPECT_GT(seen, opened); // the libraries' own descriptors were looked at too
    alignas(inotify_event) std::array<char, 4096> events{};
    // With no event queued this gives -1; a positive count means something was changed. One read
    // is enough, as the buffer holds at least one event with the longest file name, and the
    // message shows the mask of the first.
    const ssize_t n = ::read(in, events.data(), events.size());
    EXPECT_LE(n, 0) << "a fixture was changed: mask "
                    << (n > 0 ? reinterpret_cast<const inotify_event*>(events.data())->mask : 0);
    ::close(in);
}

// An image copied into place between the open and the reads: every read
// still comes from the file that was opened, whichever library reads it.
TEST_F(Containers, ReadsComeFromTheFilesFirstOpened) {
    // The expected sectors come from the raw image, read in a scope of its own so that it is
    // closed before the other images are tried.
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
            f.file == "flat.vmdk" || f.file.starts_with("child") || f.file.ends_with(".redolog") ||
            f.file.starts_with("bochs/stack/") || f.file.starts_with("vhd/") ||
            f.file.starts_with("vdi/") || f.value == "raw+split" || f.value == "clonezilla")
            continue;
        const fs::path file = dir_->path() / f.file;
        // The copy lies in the fixture's own folder and keeps its extension. The fixture itself is
        // never replaced, so later tests still find it whole.
        const fs::path copy = file.parent_path() / ("moved-" + file.filename().string());
        fs::copy_file(file, copy);
        std::string error;
        auto disk = openSource(copy.string(), error, images::sourceOptions());
        ASSERT_TRUE(disk) << f.file << ": " << error;
        // The same kind of image, holding zeros where the record was.
        const fs::path other = file.parent_path() / ("other-" + file.filename().string());
        fs::copy_file(file, other);
        // Cutting the file to nothing and growing it again leaves zeros at the full length. A
        // reader that went back to the name would get a file of the right size with the wrong
        // bytes, not an error about its length.
        fs::resize_file(other, 0);
        fs::resize_file(other, fs::file_size(copy));
        // The rename puts the zeros under the name that was opened, while the old file lives on
        // for whoever holds a descriptor to it. Writing zeros into the copy in place would change
        // the opened file too and prove nothing.
        fs::rename(other, copy);
        SectorBuffer got62{}, got63{};
        EXPECT_TRUE(ReadSector(*disk, 62, got62)) << f.file << ": " << disk->error();
        EXPECT_TRUE(ReadSector(*disk, 63, got63)) << f.file << ": " << disk->error();
        EXPECT_EQ(got62, want62) << f.file;
        EXPECT_EQ(got63, want63) << f.file;
        // The disk is closed and the replaced file removed before the next fixture, so no "moved-"
        // file is left for the rest of the suite.
        disk.reset();
        fs::remove(copy);
    }
}

// Sectors 62 and 63 of every qcow and qcow2 image, as both readers see them.
std::vector<std::uint8_t> hiddenSectors(DiskBackend& disk) {
    // Gives 1024 bytes, sector 62 and then sector 63, or nothing if either read fails. Callers
    // take an empty result as a failure and find the reason in `disk.error()`; half a record is
    // never returned.
    SectorBuffer first{}, second{};
    if (!ReadSector(disk, 62, first) || !ReadSector(disk, 63, second))
        return {};
    std::vector<std::uint8_t> both(first.begin(), first.end());
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

// The whole file in memory. The tests that change a field work on this copy, so the fixture on
// disk stays as it was made.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
    const std::string s = test::slurp(path);
    return {s.begin(), s.end()};
}

// `value` names the file with the bytes to expect for this image. A failed read gives an empty
// vector, which differs from the 1024 bytes wanted, and the message then carries the disk's error.
TEST_F(Containers, QcowImagesReadAsQemuReadsThem) {
    for (const Fixture& f : fixtures_) {
        if (f.kind != "qemu")
            continue;
        std::string error;
        auto disk = open(f.file, error);
        ASSERT_TRUE(disk) << f.file << ": " << error;
        EXPECT_EQ(hiddenSectors(*disk), bytesOf(dir_->file(f.value)))
            << f.file << ": " << disk->error();
    }
}

// However short a qcow or qcow2 image is cut, it reads as it was before, or
// it is an error: never other bytes (heap memory, zeros, the wrong cluster).
TEST_F(Containers, CutQcowImagesGiveTheRecordOrAnError) {
    // It is compared whole with what hiddenSectors returns, so the record file must hold just the
    // 1024 bytes of sectors 62 and 63.
    const std::vector<std::uint8_t> record = bytesOf(VANDRELLE_RECORD);
    for (const Fixture& f : fixtures_) {
        if (f.kind != "cut")
            continue;
        std::string error;
        auto disk = open(f.file, error);
        // A cut may be noticed at the open or only at the read, and either is accepted. What is
        // asked for in both cases is a message, as a failure without one would leave the user with
        // no reason.
        if (!disk) {
            EXPECT_FALSE(error.empty()) << f.file;
            continue;
        }
        const std::vector<std::uint8_t> read = hiddenSectors(*disk);
        if (read.empty())
            EXPECT_FALSE(disk->error().empty()) << f.file;
        else
            EXPECT_EQ(read, record) << f.file;
    }
}

// A damaged image is refused when it is opened, or its hidden sectors are
// an error when they are read; either way the error says `words`.
void expectRefused(LinearDisk* disk, std::string& error, const char* name, const char* words) {
    // Sectors count from 1, so sector 62 begins at 61 * 512 = 31232, and 1024 bytes take in sector
    // 63 as well. With a null `disk` the message from the open is judged; otherwise the read must
    // fail and its message is judged, through the same string.
    std::array<std::uint8_t, 1024> sectors{};
    if (disk != nullptr) {
        EXPECT_EQ(disk->readAt(31232, sectors, error), ReadStatus::Error) << name;
    }
    // `words` has to be specific to the check being tested: an empty or general text would also
    // match a refusal made for some other reason.
    EXPECT_NE(error.find(words), std::string::npos) << name << ": " << error;
}

// The checks of the header and the tables, each shown on a real image with
// one field changed.
TEST_F(Containers, QcowFieldsAreCheckedBeforeUse) {
    // Header offsets count from the start of the file. The places of the two entries differ from
    // image to image and are worked out below from the image's own header.
    enum class At { Header, L1Entry, L2Entry }; // L1 and L2 entries: of disk byte 31,232
    struct Patch {
        At at;
        std::size_t offset; // in the header, or past the entry's start
        std::size_t width;
        // Written big-endian over `width` bytes, so 4 in a width of 4 becomes 00 00 00 04.
        std::uint64_t value;
        // Adding keeps the flag bits that share the field with an offset. Adding 512 to an L2
        // entry moves its cluster off the 64 KiB boundary and leaves the rest of the entry as it
        // was.
        bool add = false; // to the field's value, not in place of it
    };
    struct Row {
        const char* name;
        const char* image;
        std::vector<Patch> patches;
        const char* words;
    };
    // The bit that marks an L2 entry as compressed in qcow2. With 512-byte clusters the low 61
    // bits of such an entry are the offset, so 0x1F << 56, which sets bits 56 to 60, gives an
    // offset that no file reaches.
    constexpr std::uint64_t kCompressed = std::uint64_t{1} << 62;
    // The values are chosen to get past earlier checks and meet the one named. 0x7FFF0000 is a
    // multiple of 64 KiB, so it passes the boundary check and fails for lying past the end. Sizes
    // given as powers sit just outside the range: 8 means 2^8 = 256 bytes and 22 means 4 MiB. A
    // header length of 65544 is 8 bytes more than a 64 KiB cluster, and 0x800000 L1 entries of 8
    // bytes make a 64 MiB table.
    const Row rows[] = {
        {"version 4", "qcow/cluster-64k.qcow2", {{At::Header, 4, 4, 4}}, "version 4 is not read"},
        {"clusters of 256 bytes", "qcow/cluster-64k.qcow2", {{At::Header, 20, 4, 8}}, "2^8 bytes"},
        {"clusters of 4 MiB", "qcow/cluster-64k.qcow2", {{At::Header, 20, 4, 22}}, "2^22 bytes"},
        {"header length short",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 100, 4, 96}},
         "header length 96"},
        {"header past its cluster",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 100, 4, 65544}},
         "header length 65544"},
        {"refcounts of 128 bits",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 96, 4, 7}},
         "wider than 64 bits"},
        {"encryption method 3",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 32, 4, 3}},
         "encryption method 3"},
        {"L1 table too small",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 36, 4, 0}},
         "too small for its disk size"},
        {"L1 table too large",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 36, 4, 0x800000}},
         "larger than qemu allows"},
        {"L1 table off a cluster",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 40, 8, 8, true}},
         "L1 table is not on a cluster boundary"},
        {"L1 table past the end",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 40, 8, 0x7FFF0000}},
         "L1 table runs past the end"},
        {"refcount table off a cluster",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 48, 8, 512, true}},
         "refcount table is not on a cluster boundary"},
        {"refcount table past the end",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 56, 4, 1000}},
         "refcount table runs past the end"},
        {"too many snapshots",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 60, 4, 70000}},
         "more snapshots than qemu allows"},
        {"snapshot table past the end",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 60, 4, 1}, {At::Header, 64, 8, 0x7FFF0000}},
         "snapshot table runs past the end"},
        {"backing file name too long",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 8, 8, 0x1000}, {At::Header, 16, 4, 1024}},
         "name is too long"},
        {"backing file name past the first cluster",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 8, 8, 0x10000}, {At::Header, 16, 4, 8}},
         "outside its first cluster"},
        {"header extension past its space",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 116, 4, 0x100000}},
         "runs past the space it has"},
        {"raw data file without a data file",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 88, 8, 2}},
         "calls its data file raw"},
        {"compression bit without a type",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 72, 8, 8}},
         "disagree"},
        {"compression type without its bit",
         "qcow/zstd-64k.qcow2",
         {{At::Header, 72, 8, 0}},
         "disagree"},
        {"external data file not named",
         "qcow/cluster-64k.qcow2",
         {{At::Header, 72, 8, 4}},
         "does not name it"},
        {"subclusters in 4 KiB clusters",
         "qcow/cluster-4k.qcow2",
         {{At::Header, 72, 8, 16}},
         "smaller than 16 KiB"},
        {"L2 table off a cluster",
         "qcow/cluster-64k.qcow2",
         {{At::L1Entry, 0, 8, 512, true}},
         "L2 table for disk byte 31232 is not on a cluster boundary"},
        {"cluster off a cluster",
         "qcow/cluster-64k.qcow2",
         {{At::L2Entry, 0, 8, 512, true}},
         "cluster for disk byte 31232 is not on a cluster boundary"},
        {"cluster past the end",
         "qcow/cluster-64k.qcow2",
         {{At::L2Entry, 0, 8, 0x7FFF0000}},
         "data for disk byte 31232 lies past the end"},
        {"L2 table past the end",
         "qcow/cluster-64k.qcow2",
         {{At::L1Entry, 0, 8, 0x7FFF0000}},
         "L2 entry for disk byte 31232 lies past the end"},
        {"compressed cluster beyond any file",
         "qcow/zlib-512.qcow2",
         {{At::L2Entry, 0, 8, kCompressed | std::uint64_t{0x1F} << 56}},
         "beyond any file"},
        {"compressed cluster past the end",
         "qcow/zlib-512.qcow2",
         {{At::L2Entry, 0, 8, kCompressed | 0x7FFF0000}},
         "lies past the end"},
        {"compressed cluster in a data file",
         "qcow/data-file.qcow2",
         {{At::L2Entry, 0, 8, kCompressed, true}},
         "cluster in a data file cannot be"},
        {"qcow clusters of 128 KiB", "v1.qcow", {{At::Header, 32, 1, 17}}, "2^17 bytes"},
        {"qcow L2 tables of 128 KiB", "v1.qcow", {{At::Header, 33, 1, 14}}, "L2 tables"},
        {"qcow encryption method 2", "v1.qcow", {{At::Header, 36, 4, 2}}, "encryption method 2"},
        {"qcow L1 table past the end",
         "v1.qcow",
         {{At::Header, 40, 8, 0x7FFF0000}},
         "L1 table runs past the end"},
        {"qcow backing file name too long",
         "v1.qcow",
         {{At::Header, 8, 8, 48}, {At::Header, 16, 4, 2000}},
         "name is too long"},
        {"qcow L2 table past the end",
         "v1.qcow",
         {{At::L1Entry, 0, 8, 0xFFFFFFFFFFFFF000}},
         "L2 entry for disk byte 31232 lies past the end"},
        {"qcow cluster off a sector",
         "v1.qcow",
         {{At::L2Entry, 0, 8, 8, true}},
         "not on a sector boundary"},
    };
    // Reads a big-endian number. `at()` throws if an offset lies outside the image, so a wrong row
    // fails the test and does not read stray memory.
    const auto be = [](const std::vector<std::uint8_t>& b, std::size_t at, std::size_t width) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v = v << 8 | b.at(at + i);
        return v;
    };
    // A handle on the folder for finding names in it; O_PATH gives no access to read or write the
    // folder's contents.
    const UniqueFd folder(::open(dir_->path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const Row& r : rows) {
        // Read afresh for each row, so a row's changes don't carry over into the next.
        std::vector<std::uint8_t> bytes = bytesOf(dir_->file(r.image));
        // Where the L1 and L2 entries of byte 31,232 lie (the first of each table).
        const bool qcow = be(bytes, 4, 4) == 1;
        // The L1 table's offset lies at byte 40 in version 1 and in the later versions alike; the
        // cluster size does not, being one byte at 32 in version 1 and four bytes at 20 otherwise.
        const std::uint64_t l1 = be(bytes, 40, 8);
        const unsigned clusterBits = qcow ? bytes.at(32) : static_cast<unsigned>(be(bytes, 20, 4));
        // The mask keeps bits 9 to 55, the offset part of a qcow2 L1 entry, and drops the flags
        // around it. A version 1 entry is taken as it stands.
        const std::uint64_t table = be(bytes, l1, 8) & (qcow ? ~0ull : 0x00FFFFFFFFFFFE00ull);
        // The index within the L2 table is the cluster number of byte 31232. With 64 KiB clusters
        // that is 0; with 512-byte clusters it is 31232 >> 9 = 61, so the entry lies 488 bytes
        // into the table.
        const std::uint64_t l2 = table + 8 * (std::uint64_t{31232} >> clusterBits);
        // `l1` and `l2` were worked out from the unchanged image, so in a row of two patches the
        // first does not move where the second lands.
        for (const Patch& p : r.patches) {
            const std::size_t at = p.offset + (p.at == At::Header    ? 0
                                               : p.at == At::L1Entry ? l1
                                                                     : l2);
            std::uint64_t value = p.value + (p.add ? be(bytes, at, p.width) : 0);
            // Goes from the field's last byte to its first and takes the low byte of `value` each
            // time, which gives big-endian order.
            for (std::size_t i = p.width; i-- > 0; value >>= 8)
                bytes.at(at + i) = static_cast<std::uint8_t>(value);
        }
        // A new Lineage for each row, so that nothing noted while one image was opened bears on
        // the next.
        images::Lineage lineage(folder.get());
        std::string error;
        // The changed bytes are opened from memory under the fixture's own name, which is what a
        // name given inside the image would be resolved against.
        auto disk =
            images::openQcowImage(std::make_unique<MemoryDisk>(bytes), r.image, lineage, error);
        expectRefused(disk.get(), error, r.name, r.words);
    }
}

// The checks of Bochs's headers, catalogs and page tables, each shown on an
// image bximage made with one field changed.
TEST_F(Containers, BochsFieldsAreCheckedBeforeUse) {
    struct Row {
        const char* name;
        const char* image;
        // Counted from the start of the file. 512 + 12 is entry 3 of the catalog, which follows
        // the 512-byte header with 4 bytes an entry; 256 is entry 0 of the page table in a sparse
        // image.
        std::size_t offset;
        std::size_t width;
        // Written little-endian, so 0x00030000 is stored as 00 00 03 00 and is reported as version
        // 3.0. Pages of 256 bytes are a power of two but smaller than a sector, and are refused in
        // the same words as pages of 1000.
        std::uint64_t value;
        const char* words;
    };
    // In growing.img, sector 62 lies in extent 3, the first the file holds;
    // in sparse.img, in page 0.
    const Row rows[] = {
        {"version 3", "bochs/growing.img", 64, 4, 0x00030000, "version 3.0 is not one"},
        {"another type", "bochs/growing.img", 38, 1, 'x', "it is not a redolog"},
        {"another subtype", "bochs/growing.img", 48, 1, 'X', "subtype is not growing"},
        {"extents of 0 bytes", "bochs/growing.img", 80, 4, 0, "not whole sectors"},
        {"extents of part of a sector", "bochs/growing.img", 80, 4, 8000, "not whole sectors"},
        {"bitmaps too small", "bochs/growing.img", 76, 4, 1, "bitmaps are too small"},
        {"disk larger than the catalog", "bochs/growing.img", 88, 8, 1ull << 40,
         "larger than its catalog holds"},
        {"catalog past the end", "bochs/growing.img", 72, 4, 0x10000000,
         "catalog runs past the end"},
        {"extent past the catalog", "bochs/growing.img", 512 + 12, 4, 600,
         "names extent 600, past its 512"},
        {"extent past the end", "bochs/growing.img", 512 + 12, 4, 500,
         "extent for sector 62 lies past the end"},
        {"sparse version 3", "bochs/sparse.img", 4, 4, 3, "version 3 is not one"},
        {"pages of 1000 bytes", "bochs/sparse.img", 8, 4, 1000, "not a power of two"},
        {"pages of 256 bytes", "bochs/sparse.img", 8, 4, 256, "not a power of two"},
        {"disk larger than the pages", "bochs/sparse.img", 16, 8, 1ull << 40,
         "larger than its pages hold"},
        {"page table past the end", "bochs/sparse.img", 12, 4, 0x01000000,
         "page table runs past the end"},
        {"page past the end", "bochs/sparse.img", 256, 4, 5,
         "page for sector 62 lies past the end"},
    };
    const UniqueFd folder(::open(dir_->path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const Row& r : rows) {
        std::vector<std::uint8_t> bytes = bytesOf(dir_->file(r.image));
        std::uint64_t value = r.value;
        // Low byte first, the reverse of the order that the qcow and VHD tests write in.
        for (std::size_t i = 0; i < r.width; ++i, value >>= 8)
            bytes.at(r.offset + i) = static_cast<std::uint8_t>(value);
        images::Lineage lineage(folder.get());
        std::string error;
        auto disk =
            images::openBochsImage(std::make_unique<MemoryDisk>(bytes), r.image, lineage, error);
        // Some rows are refused at the open and others, such as the extent past the end, may be
        // found only at the read of sector 62; expectRefused takes both.
        expectRefused(disk.get(), error, r.name, r.words);
    }
}

// The checks of a differencing VHD's headers and tables, each shown on a
// child of the fixtures with one field changed (and the dynamic header's
// checksum made again, where it says so), read over its parent beside it.
TEST_F(Containers, DifferencingVhdFieldsAreCheckedBeforeUse) {
    // Header offsets count from byte 512 and Footer offsets from the start of the last sector.
    // Table offsets count from the place the dynamic header gives for the block allocation table.
    enum class At { Header, Footer, Table }; // the dynamic header at 512, the last sector
    struct Row {
        const char* name;
        const char* image;
        At at;
        std::size_t offset;
        std::size_t width;
        std::uint64_t value;
        // Set where a field of the dynamic header is changed and its own check is to be reached;
        // otherwise the checksum would be refused first. The row "dynamic header damaged" leaves
        // it false for just that reason.
        bool checksum; // made again after the change
        const char* words;
    };
    // The values are far out of range so that no size of fixture can satisfy them. 1 << 30 blocks
    // at 4 bytes each need a table of 4 GiB. The entry 0x7FFFFFF0 counts sectors, and times 512 it
    // points to almost 1 TiB.
    const Row rows[] = {
        {"dynamic header damaged", "vhd/in-child.vhd", At::Header, 800, 1, 0x5A, false,
         "dynamic header is missing or fails its checksum"},
        {"blocks of 1000 bytes", "vhd/in-child.vhd", At::Header, 32, 4, 1000, true,
         "block size 1000 is not a power of two"},
        {"blocks of 256 bytes", "vhd/in-child.vhd", At::Header, 32, 4, 256, true,
         "block size 256 is not a power of two"},
        {"disk larger than its blocks", "vhd/in-child.vhd", At::Footer, 48, 8, 1ull << 40, false,
         "larger than its blocks hold"},
        {"table past the end", "vhd/in-child.vhd", At::Header, 16, 8, 1ull << 40, true,
         "block allocation table runs past the end"},
        {"a billion blocks", "vhd/in-child.vhd", At::Header, 28, 4, 1u << 30, true,
         "block allocation table runs past the end"},
        {"dynamic header past the end", "vhd/in-child.vhd", At::Footer, 16, 8, 1ull << 40, false,
         "dynamic header lies past the end"},
        {"locator past the end", "vhd/in-parent.vhd", At::Header, 576 + 16, 8, 1ull << 40, true,
         "locator lies past the end"},
        {"block past the end", "vhd/in-child.vhd", At::Table, 0, 4, 0x7FFFFFF0, false,
         "bitmap for sector 62 lies past the end"},
    };
    const auto be = [](const std::vector<std::uint8_t>& b, std::size_t at, std::size_t width) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v = v << 8 | b.at(at + i);
        return v;
    };
    const UniqueFd folder(::open(dir_->path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const Row& r : rows) {
        std::vector<std::uint8_t> bytes = bytesOf(dir_->file(r.image));
        // The table's place is read from the dynamic header, 8 bytes at its offset 16, before
        // anything is changed.
        const std::size_t at = r.offset + (r.at == At::Header   ? 512
                                           : r.at == At::Footer ? bytes.size() - 512
                                                                : be(bytes, 512 + 16, 8));
        std::uint64_t value = r.value;
        for (std::size_t i = r.width; i-- > 0; value >>= 8)
            bytes.at(at + i) = static_cast<std::uint8_t>(value);
        // The checksum is the complement of the sum of the header's 1024 bytes, with its own four
        // bytes at 36 to 39 left out of the sum. A sum of 0x00001234 gives 0xFFFFEDCB, stored as
        // FF FF ED CB. It has to come after the change, or it would fit the old field.
        if (r.checksum) {
            std::uint32_t sum = 0;
            for (std::size_t i = 512; i < 512 + 1024; ++i)
                sum += i < 512 + 36 || i >= 512 + 40 ? bytes[i] : 0u;
            for (std::size_t i = 0; i < 4; ++i)
                bytes[512 + 36 + i] = static_cast<std::uint8_t>(~sum >> (24 - 8 * i));
        }
        // Unlike the other openers, this one takes a descriptor, so the changed image has to be a
        // real file. It is put in vhd/ with the other children, where the parent is found beside
        // it.
        const std::string patched = dir_->file("vhd/patched.vhd");
        // The stream is a temporary that closes at the end of this statement, so its bytes have
        // reached the file before it is opened below.
        std::ofstream(patched, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        images::Lineage lineage(folder.get());
        std::string error;
        UniqueFd fd = openReadOnly(patched);
        // The test does the caller's part here and enters the image into the lineage's guard
        // itself. This must come before openVhdImage, because `fd` is moved into that call and no
        // longer holds the descriptor afterwards.
        ASSERT_TRUE(lineage.guard().enter(fd.get(), error)) << error;
        auto disk = images::openVhdImage(Format::Vhd, std::move(fd), bytes.size(),
                                         "vhd/patched.vhd", lineage, error);
        expectRefused(disk.get(), error, r.name, r.words);
        // The name can go while the disk still holds the file open. Removing it in each round
        // keeps the shared folder as the other tests expect it.
        fs::remove(patched);
    }
}

// The record that raw.img holds, read through `file`.
std::pair<SectorBuffer, SectorBuffer> recordOf(const std::string& file) {
    // Both sectors start as zeros and stay so if the open fails, but then the EXPECT has already
    // failed the test. A test that expects zeros is therefore not satisfied by an image that could
    // not be read.
    SectorBuffer s62{}, s63{};
    std::string error;
    auto disk = openSource(file, error, images::sourceOptions());
    EXPECT_TRUE(disk) << file << ": " << error;
    if (disk) {
        EXPECT_TRUE(ReadSector(*disk, 62, s62)) << file << ": " << disk->error();
        EXPECT_TRUE(ReadSector(*disk, 63, s63)) << file << ": " << disk->error();
    }
    return {s62, s63};
}

// A thousand parts of 33 bytes reach sector 63, and are read under an
// open-file limit far below that.
TEST_F(Containers, ManyPartsNeedFewDescriptors) {
    // Read before the limit is lowered, so that only the split image is opened under it. Sectors
    // 62 and 63 are bytes 31232 to 32255, which at 33 bytes a part lie in parts 946 to 977 counted
    // from 0, so two sectors alone touch 32 files.
    const auto want = recordOf(dir_->file("raw.img"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto got = recordOf(dir_->file("split/many/xaaaa"));
    // Put back before the results are compared. recordOf uses EXPECT and so does not end the test
    // early, which would leave the later tests with 64 descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(got == want);
}

// A folder of two disks is read for the first its `disk` file names; the
// other is named after "//".
TEST_F(Containers, AClonezillaFolderReadsItsFirstDiskUnlessNamed) {
    // The record is on `sdb` only, and `sda` reads as zeros, so the two disks can't be mistaken
    // for one another. The last line shows that naming the first disk gives the same as naming
    // none.
    const auto record = recordOf(dir_->file("raw.img"));
    const auto first = recordOf(dir_->file("clonezilla/two"));
    EXPECT_TRUE(std::ranges::all_of(first.first, [](std::uint8_t b) { return b == 0; }) &&
                std::ranges::all_of(first.second, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(recordOf(dir_->file("clonezilla/two//sdb")) == record);
    EXPECT_TRUE(recordOf(dir_->file("clonezilla/two//sda")) == first);
}

// Here openSource is called without `sourceOptions()`. The format must still be recognised, so
// that the user is told what the file is and does not get the container's own bytes read as if
// they were a disk.
TEST_F(Containers, WithoutTheirReadersTheyAreRefusedByName) {
    for (const char* file : {"fixed.vhd", "v2.qcow2", "disk.E01", "raw.img.xz", "bochs/growing.img",
                             "vdi/top.vdi", "static.vdi"}) {
        std::string error;
        EXPECT_FALSE(openSource(dir_->file(file), error)) << file;
        EXPECT_NE(error.find("this program reads no"), std::string::npos) << error;
    }
}

// --- libmagic's second opinion -------------------------------------------------

// libmagic knows the formats our signatures know, in words that its table of
// names takes: a refused fixture is named by it too.
TEST_F(Containers, LibmagicNamesWhatTheSignaturesKnow) {
    for (const char* file :
         {"refused/newc.cpio", "refused/disk.a", "refused/disk.qed", "refused/disk.luks",
          "bochs/growing.img", "refused/ext4.img", "raw.img.gz", "raw.img.xz", "raw.img.bz2",
          "raw.img.zst", "raw.img.lz4", "raw.img.lz", "refused/raw.img.lzo", "v2.qcow2",
          "dynamic.vdi", "sparse.vmdk", "dynamic.vhd"}) {
        std::ifstream in(dir_->file(file), std::ios::binary);
        std::vector<std::uint8_t> head(kHeadSize);
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // A fixture may be shorter than kHeadSize. Without this cut libmagic would also be given
        // the zeros behind the file's end.
        head.resize(static_cast<std::size_t>(in.gcount()));
        // The ending is what a known name gets, so this fails both when libmagic says nothing
        // useful and when its words are missing from the table of names.
        EXPECT_TRUE(images::secondOpinion(head).ends_with("(so libmagic says), not a disk image"))
            << file << ": " << images::secondOpinion(head);
    }
}

// Of random bytes libmagic calls one file in sixteen something; none of
// those guesses is a name that refuses an image.
TEST(SecondOpinion, NamesNoRandomBytes) {
    // A fixed seed, so that each run sees the same 2000 files and a failure can be repeated. At
    // one guess in sixteen, about 125 of them get some description from libmagic.
    std::mt19937_64 random(19);
    std::vector<std::uint8_t> head(kHeadSize);
    std::size_t refused = 0;
    for (int file = 0; file < 2000; ++file) {
        // Eight bytes are filled from each random number, so kHeadSize must be a multiple of 8, or
        // the last round would write past the end of the vector.
        for (std::size_t i = 0; i < head.size(); i += 8) {
            const std::uint64_t r = random();
            for (std::size_t b = 0; b < 8; ++b)
                head[i + b] = static_cast<std::uint8_t>(r >> (8 * b));
        }
        const std::string said = images::secondOpinion(head);
        // The count goes up for each named file, but only the first five are reported one by one;
        // the total is checked after the loop.
        if (!said.empty() && ++refused <= 5)
            ADD_FAILURE() << "random file " << file << ": " << said;
    }
    EXPECT_EQ(refused, 0u);
}

// --- the memory a decompressor may take ----------------------------------------

// What a StreamBound lets by of `stream` given in pieces of `piece` bytes, as
// libarchive's reads give it, and why it stopped.
std::pair<std::size_t, std::string>
passedInPieces(Format format, std::span<const std::uint8_t> stream, std::size_t piece) {
    // `piece` must not be 0, or the loop would not move on. The bound keeps its state from one
    // call of `pass` to the next, which is what lets a header be split between two pieces.
    images::StreamBound bound(format);
    std::size_t passed = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const auto next = stream.subspan(at, std::min(piece, stream.size() - at));
        const std::size_t n = bound.pass(next);
        passed += n;
        // Fewer bytes let by than were given means the bound has stopped within this piece, so
        // nothing more is offered to it.
        if (n < next.size())
            break;
    }
    return {passed, bound.refusal()};
}

// Headers built byte by byte, each at the edge of what is computed from it.
// The checksums are not looked at, so they are left as zeros.
TEST(StreamBound, ComputesWhatEachHeaderAsks) {
    // Turns pairs of hex digits into bytes. The inner `i++` and the loop's own step together skip
    // both digits; spaces may stand between pairs but must not split one.
    const auto hex = [](std::string_view text) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != ' ')
                bytes.push_back(
                    static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i++, 2)), 0, 16)));
        }
        return bytes;
    };
    // The 12-byte header of an xz stream: six bytes of magic, two of flags and four of checksum.
    // The space at its end only separates it from the block header that follows.
    constexpr std::string_view kXz = "fd377a585a00 0004 00000000 ";
    struct Row {
        const char* name;
        Format format;
        // An LZMA1 dictionary size is four bytes, little-endian: 00000004 is 0x04000000, or 64
        // MiB. 01000004 is one byte more, and the refusal rounds that up to 65 MiB. In the same
        // way 00000080 is 2 GiB.
        std::string bytes;
        // The xz rows get their sizes from one byte: an even code n means 2 << (n / 2 + 11) bytes
        // and an odd one 3 << (n / 2 + 11). So 0x1c, 28, gives 2 << 25 = 64 MiB, which passes;
        // 0x1d gives 96 MiB, which does not; and 0x1e gives 128 MiB. 0x28 is the highest code, for
        // 4 GiB, and 0x29 is damage.
        const char* words; // in the refusal; empty: none
    };
    // In lzip's size byte the low five bits are a power of two and the top three take off
    // sixteenths: 0x3a is 64 MiB less 1/16, or 60 MiB, and 0x9b is 128 MiB less 4/16, or 96 MiB.
    // In zstd's window byte the top five bits plus 10 are the power and the low three add eighths:
    // 0x87 is 64 MiB plus 7/8, or 120 MiB, and 0x89 is 128 MiB plus 1/8, or 144 MiB.
    const Row rows[] = {
        {"xz LZMA2 of 64 MiB", Format::RawXz, std::string(kXz) + "02 00 2101 1c 000000 00000000",
         ""},
        {"xz LZMA2 of 96 MiB", Format::RawXz, std::string(kXz) + "02 00 2101 1d 000000 00000000",
         "a 96 MiB dictionary"},
        {"xz LZMA2 of 4 GiB", Format::RawXz, std::string(kXz) + "02 00 2101 28 000000 00000000",
         "a 4096 MiB dictionary"},
        {"xz LZMA2 past 4 GiB", Format::RawXz, std::string(kXz) + "02 00 2101 29 000000 00000000",
         "damaged"},
        {"xz reserved block flags", Format::RawXz,
         std::string(kXz) + "02 04 2101 1c 000000 00000000", "damaged"},
        {"xz filters past the header", Format::RawXz,
         std::string(kXz) + "02 00 2109 1c 000000 00000000", "damaged"},
        {"xz LZMA1 of 2 GiB behind a filter", Format::RawXz,
         std::string(kXz) + "05 01 0400 818080808080808040 05 5d00000080 00 00000000",
         "a 2048 MiB dictionary"},
        {"xz LZMA1 unsized", Format::RawXz,
         std::string(kXz) + "05 00 818080808080808040 05 5d00001000 000000 00000000",
         "neither its size nor LZMA2 chunks"},
        {"xz second block past a stored chunk", Format::RawXz,
         std::string(kXz) + "02 00 2101 00 000000 00000000 01 0003 61626364 00 0000000000000000" +
             "02 00 2101 1e 000000 00000000",
         "a 128 MiB dictionary"},
        {"xz second stream past the index and padding", Format::RawXz,
         std::string(kXz) + "00 00 0000 00000000 00000000 00000000 0000 595a 00000000" +
             std::string(kXz) + "02 00 2101 1e 000000 00000000",
         "a 128 MiB dictionary"},
        {"xz garbage after the padding", Format::RawXz,
         std::string(kXz) + "00 00 0000 00000000 00000000 00000000 0000 595a 00000000 01", ""},
        {"xz garbage where a stream begins", Format::RawXz,
         std::string(kXz) +
             "00 00 0000 00000000 00000000 00000000 0000 595a 0102030405060708090a0b0c",
         "no stream header"},
        {"lzma of 64 MiB", Format::RawLzma, "5d 00000004 ffffffffffffffff", ""},
        {"lzma of a byte over 64 MiB", Format::RawLzma, "5d 01000004 ffffffffffffffff",
         "a 65 MiB dictionary"},
        {"lzip of 60 MiB", Format::RawLz, "4c5a4950 01 3a", ""},
        {"lzip of 96 MiB", Format::RawLz, "4c5a4950 01 9b", "a 96 MiB dictionary"},
        {"lzip member of 512 MiB after a first", Format::RawLz,
         "4c5a4950 01 0c 0102030405 4c5a4950 00 1d", "a 512 MiB dictionary"},
        {"lzip magic of version 2", Format::RawLz, "4c5a4950 01 0c 4c5a4950 02 1d", ""},
        {"lzip magic of a size no member has", Format::RawLz, "4c5a4950 01 0c 4c5a4950 01 1e", ""},
        {"zstd window of 120 MiB", Format::RawZst, "28b52ffd 00 87", ""},
        {"zstd window of 144 MiB", Format::RawZst, "28b52ffd 00 89", "a 144 MiB window"},
        {"zstd one segment of 1 TiB", Format::RawZst, "28b52ffd e0 0000000000010000",
         "a 1048576 MiB window"},
        {"zstd one segment of 2-byte size", Format::RawZst, "28b52ffd 60 ffff", ""},
        {"zstd after two skippable frames", Format::RawZst,
         "502a4d18 00000000 5f2a4d18 02000000 abcd 28b52ffd 00 90",
         "a 256 MiB window to decompress, more than the 128 MiB this program allows: decompress it "
         "first with zstd -d --memory=256MB"},
        {"zstd frame after the first", Format::RawZst, "28b52ffd 00 00 28b52ffd 00 90", ""},
    };
    for (const Row& r : rows) {
        const std::vector<std::uint8_t> bytes = hex(r.bytes);
        const auto [passed, refusal] = passedInPieces(r.format, bytes, bytes.size());
        // An accepted stream must get through to its last byte with no refusal. This holds too for
        // bytes that are not followed as headers, such as a second zstd frame, even one with a 256
        // MiB window.
        if (*r.words == '\0') {
            EXPECT_EQ(passed, bytes.size()) << r.name;
            EXPECT_EQ(refusal, "") << r.name;
        } else {
            // A refused stream must stop short of its end: a refusal that came after all the bytes
            // were let by would be too late to keep them from the decompressor.
            EXPECT_LT(passed, bytes.size()) << r.name;
            EXPECT_NE(refusal.find(r.words), std::string::npos) << r.name << ": " << refusal;
        }
        // One byte at a time splits each header at every place it can be split. The count of bytes
        // let by must be the same as well as the message, so a refusal may not come later for
        // being fed slowly.
        EXPECT_EQ(passedInPieces(r.format, bytes, 1), std::make_pair(passed, refusal)) << r.name;
    }
}

// Streams at and over the bounds, made by xz, lzip and zstd and in many parts
// (bound_fixtures.py; the two lzip streams that need an image of 65 MiB are
// left to the real program's test): each is followed to its end or to the
// header that asks too much, and judged alike in whatever pieces it comes.
class StreamBounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        fixtures_ = makeFixtures(VANDRELLE_BOUND_FIXTURES, *dir_, " --quick");
        // As in Containers, too few fixtures must stop the suite here, since the loop below would
        // pass over an empty list.
        ASSERT_GT(fixtures_.size(), 20u);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static TempDir* dir_;
    static std::vector<Fixture> fixtures_;
};

TempDir* StreamBounds::dir_ = nullptr;
std::vector<Fixture> StreamBounds::fixtures_;

TEST_F(StreamBounds, EveryHeaderIsJudgedAlikeInAnyPieces) {
    for (const Fixture& f : fixtures_) {
        const std::vector<std::uint8_t> bytes = bytesOf(dir_->file(f.file));
        const std::span<const std::uint8_t> stream(bytes);
        // The format is found from the head of the stream alone, as it is for an image, so a
        // fixture whose signature is not recognised would show up here as a wrong verdict.
        const Format format =
            detectDiskFormat(stream.first(std::min(stream.size(), kHeadSize)), {});
        // The stream given in one piece sets the verdict that the smaller pieces are compared with
        // below.
        const auto whole = passedInPieces(format, stream, stream.size());
        if (f.kind == "good") {
            EXPECT_EQ(whole, std::make_pair(stream.size(), std::string())) << f.file;
        } else {
            // Whatever is not "good" must be stopped before its end, but only the kind "refused"
            // comes with words to look for.
            EXPECT_LT(whole.first, stream.size()) << f.file;
            if (f.kind == "refused") {
                EXPECT_NE(whole.second.find(f.value), std::string::npos)
                    << f.file << ": " << whole.second;
            }
        }
        // Pieces of 1 and 3 bytes cut through the 12-byte header of an xz stream, and 13 ends one
        // byte past it. The two large sizes put many small headers in one piece and let long ones
        // run over a boundary.
        for (const std::size_t piece : std::array<std::size_t, 5>{1, 3, 13, 4096, 65536})
            EXPECT_EQ(passedInPieces(format, stream, piece), whole)
                << f.file << " in pieces of " << piece;
    }
}

// --- the names an image gives --------------------------------------------------

TEST(Beside, NamesResolveInsideTheImagesFolderOnly) {
    TempDir dir;
    dir.write("disk.img", {1, 2, 3});
    dir.write("sub/extent.img", {4, 5});
    // A second folder, reached below by an absolute name, by "..", and through links. The names
    // with ".." count on both temporary folders having the same parent.
    TempDir elsewhere;
    elsewhere.write("secret.img", {6});
    fs::create_symlink("disk.img", dir.path() / "inside-link");
    fs::create_symlink(elsewhere.file("secret.img"), dir.path() / "outside-link");
    fs::create_symlink("../" + elsewhere.path().filename().string() + "/secret.img",
                       dir.path() / "climbing-link");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder");
    // Names are resolved from this descriptor, so it stands for the image's folder in each of the
    // rows.
    const UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);

    struct Row {
        std::string name;
        std::uint64_t size; // 0: refused
        // Part of the message expected on a refusal; for a row that opens it is not looked at.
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
        // A name that climbs with ".." is not refused for that alone: "sub/../disk.img" ends
        // inside the folder and opens. What decides is where the name ends up once links are
        // followed.
        const bool opened = images::openBeside(folder.get(), r.name, file, error);
        EXPECT_EQ(opened, r.size != 0) << r.name << ": " << error;
        if (opened) {
            EXPECT_EQ(file.size, r.size) << r.name;
            // Asks the kernel how the descriptor was opened, so that the check does not rest on
            // what the function says of itself.
            EXPECT_EQ(::fcntl(file.fd.get(), F_GETFL) & O_ACCMODE, O_RDONLY) << r.name;
        } else {
            EXPECT_NE(error.find(r.reason), std::string::npos) << r.name << ": " << error;
        }
    }
}

// The name is only joined to the folder part of the image's own name. "bases/../top.qcow2" is not
// shortened, and an absolute name comes back unchanged; whether the result stays inside the folder
// is for openBeside to decide.
TEST(Beside, NamesAreRelativeToTheImageThatGivesThem) {
    EXPECT_EQ(images::nameBeside("", "base.qcow2"), "base.qcow2");
    EXPECT_EQ(images::nameBeside("bases/mid.qcow2", "base.qcow2"), "bases/base.qcow2");
    EXPECT_EQ(images::nameBeside("bases/mid.qcow2", "../top.qcow2"), "bases/../top.qcow2");
    EXPECT_EQ(images::nameBeside("bases/mid.qcow2", "/abs/base.qcow2"), "/abs/base.qcow2");
}

TEST(LibyalReason, IsTheInnermostLineWithoutTheFunctionName) {
    using namespace std::string_view_literals;
    // The first line of a backtrace is the innermost. Its function name and closing full stop are
    // taken off, but "no function here" holds spaces and so is kept as part of the message. The
    // `sv` literals are needed for the rows with a NUL: a view made from a plain literal would end
    // at the first one.
    const std::pair<std::string_view, const char*> rows[] = {
        {"libvhdi_file_footer_read_data: unsupported signature.\n"
         "libvhdi_file_open: unable to open file: /proc/self/fd/3.",
         "unsupported signature"},
        {"libvmdk_handle_open: unable to read file header.\n"
         "libvmdk_handle_open: unable to open handle.",
         "unable to read file header"},
        {"no function here: just words.", "no function here: just words"},
        {"", "no reason given"},
        // The count the libraries give takes in the terminating NUL, and a system
        // error's text comes with its own.
        {"libcfile_file_open_with_error_code: unable to open file: /proc/self/fd/3 with error: "
         "Invalid argument\0"sv,
         "unable to open file: /proc/self/fd/3 with error: Invalid argument"},
        {"libbfio_handle_open: unable to open handle: Invalid argument\0.\nlibvmdk_open: x.\0"sv,
         "unable to open handle: Invalid argument"},
        {"\0"sv, "no reason given"},
    };
    for (const auto& [backtrace, reason] : rows)
        EXPECT_EQ(images::reasonOf(backtrace), reason) << backtrace;
}

// What a library's error object prints, NUL and all, as the readers hand it on.
TEST(LibyalReason, TakesTheTextUpToItsNul) {
    // `sizeof` of this array counts the terminating NUL, and that is the count the function below
    // returns, so takeReason has to drop the NUL itself for the comparison to hold.
    static constexpr char kPrinted[] = "libvhdi_file_open: unable to open file with error: Invalid "
                                       "argument";
    images::ErrorFunctions functions{
        .backtraceSprint =
            [](images::Object*, char* text, std::size_t size) {
                // Copies no more than the buffer takes, as `size` is chosen by takeReason and not
                // by this test.
                std::memcpy(text, kPrinted, std::min(size, sizeof kPrinted));
                return static_cast<int>(sizeof kPrinted); // the NUL counted
            },
        .free = [](images::Object** error) { *error = nullptr; },
    };
    // Only its address matters: a non-null error object for takeReason to print and then free.
    images::Object object = 1;
    images::Object* error = &object;
    EXPECT_EQ(images::takeReason(error, functions),
              "unable to open file with error: Invalid argument");
    // takeReason also has to release the error object. The `free` given above sets the pointer to
    // null, so a null here shows that it was called on the caller's own pointer.
    EXPECT_EQ(error, nullptr);
}

} // namespace
} // namespace vandrelle
