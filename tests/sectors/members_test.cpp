// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What openSource makes of a SOURCE before any container is read: a folder,
// a SOURCE//MEMBER name, and a raw image that is the first of split parts.
// The container opener here only records what it was handed.

#include "tests/sectors/temp_dir.h"
#include "tests/support/case_name.h"

#include "sectors/backends.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Handed {
    Format format = Format::Raw;
    std::string path;
    std::optional<std::string> member;
    bool file = false; // a descriptor of the SOURCE's own, which a folder has not
};
Handed gHanded;

std::unique_ptr<LinearDisk> recordingOpener(Format format, ContainerFile file, std::string&) {
    gHanded = {format, file.path, file.member, static_cast<bool>(file.fd)};
    return std::make_unique<MemoryDisk>(std::vector<std::uint8_t>(kMinimumImageSize));
}

struct RouteCase {
    const char* name;
    std::string source; // inside the test's folder; a leading "/" makes it "//" + the folder
    Format format;      // what it opens as; Raw with `error` set: refused
    std::string container;
    std::optional<std::string> member;
    const char* error;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class Route : public ::testing::TestWithParam<RouteCase> {};

// The files every case looks at; `source` inside them (a leading "/" makes it
// "//" + the folder).
class Layout {
public:
    Layout() {
        const std::vector<std::uint8_t> image(40000), dump(1024), short_(20000);
        dir_.write("img/disk", {'s', 'd', 'a', '\n'});
        dir_.write("img/sdc", image); // a file of the folder's, named like a disk
        dir_.write("parts-only/parts", {'s', 'd', 'a', '1', '\n'});
        dir_.write("plain/inner/disk", {'s', 'd', 'a', '\n'});
        dir_.write("disk.img", image);
        dir_.write("disk.imh", image); // the next name, were "img" a part's suffix
        dir_.write("record.bin", dump);
        dir_.write("kb.001", dump);
        dir_.write("kb.002", dump);
        dir_.write("lone.001", short_);
        dir_.write("big.aa", image);
        dir_.write("big.ab", image);
        dir_.write("small.aa", short_);
        dir_.write("small.ab", short_);
    }
    [[nodiscard]] std::string inside(const std::string& source) const {
        const std::string root = dir_.path().string() + "/";
        return source.starts_with('/') ? "/" + root + source.substr(1) : root + source;
    }

private:
    TempDir dir_;
};

TEST_P(Route, TheNameSaysWhereTheDiskIs) {
    const RouteCase& c = GetParam();
    const Layout layout;
    const auto inside = [&](const std::string& name) {
        return layout.inside(name);
    };

    gHanded = {};
    std::string error;
    const auto disk = openSource(inside(c.source), error, {.containers = recordingOpener});
    if (*c.error != '\0') {
        EXPECT_FALSE(disk) << c.source;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.source << ": " << error;
        return;
    }
    ASSERT_TRUE(disk) << c.source << ": " << error;
    EXPECT_EQ(disk->format(), c.format) << c.source;
    EXPECT_EQ(disk->path(), inside(c.source)); // the SOURCE as given
    if (c.container.empty())
        return;
    EXPECT_EQ(gHanded.format, c.format);
    EXPECT_EQ(gHanded.path, inside(c.container));
    EXPECT_EQ(gHanded.member, c.member);
    EXPECT_EQ(gHanded.file, c.format != Format::Clonezilla);
}

using F = Format;
INSTANTIATE_TEST_SUITE_P(
    Members, Route,
    ::testing::Values(
        RouteCase{"Folder", "img", F::Clonezilla, "img", std::nullopt, ""},
        RouteCase{"FolderWithSlash", "img/", F::Clonezilla, "img/", std::nullopt, ""},
        RouteCase{"FolderWithTwoSlashes", "img//", F::Clonezilla, "img//", std::nullopt, ""},
        RouteCase{"PartitionImage", "parts-only", F::Clonezilla, "parts-only", std::nullopt, ""},
        RouteCase{"Member", "img//sdb", F::Clonezilla, "img", "sdb", ""},
        RouteCase{"MemberAfterThreeSlashes", "img///sdb", F::Clonezilla, "img", "sdb", ""},
        RouteCase{"MemberWithASlash", "img//cciss/c0d0", F::Clonezilla, "img", "cciss/c0d0", ""},
        RouteCase{"PastAPlainFolder", "plain//inner//sda", F::Clonezilla, "plain//inner", "sda",
                  ""},
        RouteCase{"FromTheRootsTwoSlashes", "/img//sdb", F::Clonezilla, "/img", "sdb", ""},
        // A name that opens is that file, even inside a Clonezilla folder.
        RouteCase{"OpensAsNamed", "img//sdc", F::Raw, "", std::nullopt, ""},
        RouteCase{"PlainFolder", "plain", F::Raw, "", std::nullopt,
                  "is a directory, and not a Clonezilla image folder"},
        RouteCase{"MissingInAPlainFolder", "plain//missing", F::Raw, "", std::nullopt,
                  "No such file or directory"},
        RouteCase{"AfterAFile", "disk.img//sdb", F::Raw, "", std::nullopt,
                  "disk.img' is a raw disk image, not an archive: only an archive or a Clonezilla "
                  "image folder holds disks"},
        RouteCase{"Raw", "disk.img", F::Raw, "", std::nullopt, ""},
        RouteCase{"Dump", "record.bin", F::Dump, "", std::nullopt, ""},
        // Parts of a dump's size are parts, not dumps.
        RouteCase{"PartsOfADumpsSize", "kb.001", F::RawSplit, "kb.001", std::nullopt, ""},
        RouteCase{"SplitsOwnNames", "big.aa", F::RawSplit, "big.aa", std::nullopt, ""},
        RouteCase{"ALaterPart", "big.ab", F::Raw, "", std::nullopt,
                  "not its first: name its first part, 'big.aa'"},
        RouteCase{"ALoneFirstPart", "lone.001", F::Raw, "", std::nullopt,
                  "too small to hold sector 63 (a disk image needs at least 32256 bytes, a "
                  "two-sector dump exactly 1024); it is named as the first part of a split raw "
                  "image, but no second part ('lone.002') lies beside it"},
        // A later part is one at any size: a dump's size does not make it a record.
        RouteCase{"ALaterPartOfADumpsSize", "kb.002", F::Raw, "", std::nullopt,
                  "name its first part, 'kb.001'; a two-sector dump of its own is read with "
                  "--format=dump"},
        // An extension of three letters is not a part's suffix, whatever lies beside it.
        RouteCase{"AnExtensionBesideItsNextName", "disk.img", F::Raw, "", std::nullopt, ""}),
    test::ByName{});

// Says of every file that it is a file system, as libmagic may.
std::string fileSystemOpinion(std::span<const std::uint8_t>) {
    return "an ext4 file system (so the opinion says), not a disk image";
}

struct FormatCase {
    const char* name;
    std::string source;
    std::optional<Format> format; // --format; none: detection, with the opinion above
    Format opened;                // what it opens as, when `error` is empty
    const char* error;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatRoute : public ::testing::TestWithParam<FormatCase> {};

// --format against the names of split parts and of Clonezilla folders, and
// the second opinion, which a split image's first part is asked as a raw
// image is.
TEST_P(FormatRoute, TheFormatNamedGoesBeforeTheName) {
    const FormatCase& c = GetParam();
    const Layout layout;
    gHanded = {};
    std::string error;
    const auto disk = openSource(
        layout.inside(c.source), error,
        {.containers = recordingOpener, .secondOpinion = fileSystemOpinion, .format = c.format});
    if (*c.error != '\0') {
        EXPECT_FALSE(disk) << c.source;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.source << ": " << error;
        return;
    }
    ASSERT_TRUE(disk) << c.source << ": " << error;
    EXPECT_EQ(disk->format(), c.opened) << c.source;
    EXPECT_EQ(gHanded.format, c.opened == F::RawSplit ? F::RawSplit : F::Raw);
}

INSTANTIATE_TEST_SUITE_P(
    Members, FormatRoute,
    ::testing::Values(
        // raw and dump read the file alone, a first or a later part.
        FormatCase{"RawOnAFirstPart", "big.aa", F::Raw, F::Raw, ""},
        FormatCase{"RawOnALaterPart", "big.ab", F::Raw, F::Raw, ""},
        FormatCase{"RawOnASmallFirstPart", "small.aa", F::Raw, F::Raw,
                   "too small to hold sector 63 (a disk image needs at least 32256 bytes, a "
                   "two-sector dump exactly 1024); it is named as the first part of a split raw "
                   "image, with 'small.ab' beside it: without --format=raw the parts are read as "
                   "one disk"},
        FormatCase{"DumpOnAFirstPart", "kb.001", F::Dump, F::Dump, ""},
        FormatCase{"DumpOnALaterPart", "kb.002", F::Dump, F::Dump, ""},
        // raw+split reads a first part, and refuses what is none.
        FormatCase{"SplitOnAFirstPart", "big.aa", F::RawSplit, F::RawSplit, ""},
        FormatCase{"SplitOnALaterPart", "big.ab", F::RawSplit, F::Raw,
                   "not its first: name its first part, 'big.aa'"},
        FormatCase{"SplitOnALoneFirstPart", "lone.001", F::RawSplit, F::Raw,
                   "raw+split image: it is named as the first part of a split raw image, but no "
                   "second part ('lone.002') lies beside it"},
        FormatCase{"SplitOnAnotherName", "disk.img", F::RawSplit, F::Raw,
                   "raw+split image: its name is not that of a split image's first part"},
        // A folder is told by its files alone.
        FormatCase{"AFolder", "img", F::Raw, F::Raw,
                   "a Clonezilla image folder is read by the files it holds, not as raw"},
        FormatCase{"AMember", "img//sda", F::Vhd, F::Raw,
                   "a Clonezilla image folder is read by the files it holds, not as vhd"},
        // Told by detection, a first part is doubted as a raw image is; a dump is not.
        FormatCase{"DoubtedFirstPart", "big.aa", std::nullopt, F::Raw,
                   "an ext4 file system (so the opinion says)"},
        FormatCase{"DoubtedRaw", "disk.img", std::nullopt, F::Raw, "an ext4 file system"},
        FormatCase{"UndoubtedDump", "record.bin", std::nullopt, F::Dump, ""}),
    test::ByName{});

TEST(Members, WithoutTheirReaderTheyAreRefusedByName) {
    TempDir dir;
    dir.write("img/disk", {'s', 'd', 'a'});
    dir.write("disk.001", std::vector<std::uint8_t>(40000));
    dir.write("disk.002", std::vector<std::uint8_t>(40000));
    for (const auto& [source, words] :
         {std::pair{dir.file("img"), "this program reads no clonezilla images"},
          std::pair{dir.file("img//sdb"), "this program reads no clonezilla images"},
          std::pair{dir.file("disk.001"), "this program reads no raw+split images"}}) {
        std::string error;
        EXPECT_FALSE(openSource(source, error)) << source;
        EXPECT_NE(error.find(words), std::string::npos) << error;
    }
}

} // namespace
} // namespace vandrelle
