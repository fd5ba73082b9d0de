// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The names of a split raw image's parts: what a name says, the walk from a
// first part through the names split(1) really writes, and what the files
// beside a raw image make of it.

#include "tests/sectors/temp_dir.h"
#include "tests/support/case_name.h"

#include "sectors/splitparts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace vandrelle {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Checks the naming rules of split images at three levels. Single names are first parsed and
// stepped forward and back without touching a disk. The real split program then makes whole sets,
// and the same steps must visit its files in order. Last, small folders laid out by hand show what
// checkSplit concludes from a name and from the files beside it. The table rows feed the tests,
// and each test that needs files works in its own temporary folder.
struct NameCase {
    const char* name;
    const char* stem; // nullptr: no part's name
    // What startsASet should say. Both 000 and 001 count as a start, so disk.001 is a first part
    // by its name and still has disk.000 as its previous one.
    bool first;
    // The candidates in the order they are to be tried. There are two where split may have widened
    // its suffix, and none after the last name of a fixed width.
    std::vector<std::string> next;
    const char* previous; // "" for none
};

TEST(PartNames, WhatANameSays) {
    const NameCase rows[] = {
        {"disk.001", "disk.", true, {"disk.002"}, "disk.000"},
        {"disk.000", "disk.", true, {"disk.001"}, ""},
        {"disk.img.aa", "disk.img.", true, {"disk.img.ab"}, ""},
        {"disk_aaa", "disk_", true, {"disk_aab"}, ""},
        {"xaa", "x", true, {"xab"}, ""},
        {"x00", "x", true, {"x01"}, ""},
        {"x01", "x", true, {"x02"}, "x00"},
        {"disk.002", "disk.", false, {"disk.003"}, "disk.001"},
        {"disk.009", "disk.", false, {"disk.010"}, "disk.008"},
        {"disk.ba", "disk.", false, {"disk.bb"}, "disk.az"},
        // GNU split widens its suffixes rather than reach the last symbol first.
        {"x89", "x", false, {"x90", "x9000"}, "x88"},
        {"xyz", "x", false, {"xza", "xzaaa"}, "xyy"},
        {"disk.zz", "disk.", false, {}, "disk.zy"},
        {"disk.999", "disk.", false, {}, "disk.998"},
        {"disk.img", "disk.", false, {"disk.imh"}, "disk.imf"},
        // Not a part's name.
        {"disk01", nullptr, false, {}, ""},
        {"disk.1", nullptr, false, {}, ""},
        {"disk.a", nullptr, false, {}, ""},
        {"aa", nullptr, false, {}, ""},
        {"x", nullptr, false, {}, ""},
        {"Xaa", nullptr, false, {}, ""},
        {"disk.IMG", nullptr, false, {}, ""},
        {"", nullptr, false, {}, ""},
    };
    for (const NameCase& r : rows) {
        const auto part = partNameOf(r.name);
        // A null stem marks a row that must not parse. Such a row ends at the continue below, so
        // its other columns are not looked at.
        ASSERT_EQ(part.has_value(), r.stem != nullptr) << r.name;
        if (!part)
            continue;
        EXPECT_EQ(part->stem, r.stem) << r.name;
        // Taking the name apart must lose nothing: stem and suffix put together spell the input
        // again, leading zeros included.
        EXPECT_EQ(part->name(), r.name);
        EXPECT_EQ(startsASet(*part), r.first) << r.name;
        std::vector<std::string> next;
        for (const PartName& n : nextPartNames(*part))
            next.push_back(n.name());
        // Compares the order too: after x89 the plain successor x90 comes before the widened
        // x9000.
        EXPECT_EQ(next, r.next) << r.name;
        const auto previous = previousPartName(*part);
        EXPECT_EQ(previous ? previous->name() : "", r.previous) << r.name;
    }
}

struct SplitRun {
    const char* name;
    const char* command; // run in an empty folder holding `input`
    int bytes;           // of `input`; split -b 1 makes a part of each
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const SplitRun& c, std::ostream* os) {
    *os << c.name;
}

class RealSplit : public ::testing::TestWithParam<SplitRun> {};

// Walked from its first part, name by name, a set is every file split made,
// in its order, and nothing after the last.
TEST_P(RealSplit, TheWalkFindsEveryPartInOrder) {
    TempDir dir;
    dir.write("input", std::vector<std::uint8_t>(static_cast<std::size_t>(GetParam().bytes), 7));
    // The quotes keep a temporary path with spaces in one piece for the shell, and && keeps split
    // from running elsewhere if cd fails.
    const std::string command = "cd '" + dir.path().string() + "' && " + GetParam().command;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The input must go before the listing, or it would be counted as a part and spoil the
    // comparison with the walk.
    fs::remove(dir.path() / "input");
    // The sorted listing can stand for the order split wrote in, because widened names still sort
    // after the shorter ones: x89, then x9000.
    std::vector<std::string> made = test::entriesOf(dir.path());
    ASSERT_EQ(made.size(), static_cast<std::size_t>(GetParam().bytes));

    auto part = partNameOf(made.front());
    ASSERT_TRUE(part && startsASet(*part)) << made.front();
    ASSERT_EQ(checkSplit(dir.file(made.front())).kind, SplitCheck::Kind::FirstPart);
    std::vector<std::string> walked{part->name()};
    for (;;) {
        // Held in a variable because the iterator found below points into it; a temporary list
        // would be gone by the time it is used.
        const auto names = nextPartNames(*part);
        const auto next = std::ranges::find_if(
            names, [&](const PartName& n) { return fs::exists(dir.path() / n.name()); });
        // Ends the set: either no candidate exists on disk, or there is no candidate at all, as
        // after disk.zz.
        if (next == names.end())
            break;
        walked.push_back(next->name());
        part = *next;
    }
    EXPECT_EQ(walked, made);
    // Any later part, named as the SOURCE, is refused with the first named.
    const SplitCheck later = checkSplit(dir.file(made[made.size() / 2]));
    EXPECT_EQ(later.kind, SplitCheck::Kind::NotFirstPart);
    // The quotes are part of the search, so a longer name that merely begins with the first part's
    // name does not match.
    EXPECT_NE(later.text.find("'" + made.front() + "'"), std::string::npos) << later.text;
}

// The counts are chosen to reach the edges. Letters has 650 names from xaa to xyz and needs 50
// widened ones, Digits has 90 from x00 to x89 before x9000, and FixedWidth uses up all 676 pairs
// from aa to zz.
INSTANTIATE_TEST_SUITE_P(
    SplitParts, RealSplit,
    ::testing::Values(SplitRun{"Letters", "split -b 1 input", 700},
                      SplitRun{"Digits", "split -d -b 1 input", 1000},
                      SplitRun{"FromOne", "split -b 1 -a 3 --numeric-suffixes=1 input disk.img.",
                               120},
                      SplitRun{"FixedWidth", "split -b 1 -a 2 input disk.", 676}),
    test::ByName{});

struct BesideCase {
    const char* name;
    std::vector<std::string> files; // "NAME/" is a folder
    const char* source;
    SplitCheck::Kind kind;
    // A piece that the message must contain. An empty string is found in any text, so such a row
    // checks the kind alone.
    const char* text;
};

void PrintTo(const BesideCase& c, std::ostream* os) {
    *os << c.name;
}

class Beside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(Beside, TheFilesBesideSayWhatItIs) {
    const BesideCase& c = GetParam();
    TempDir dir;
    for (const std::string& f : c.files) {
        if (f.ends_with('/'))
            fs::create_directory(dir.path() / f);
        else
            dir.write(f, {1});
    }
    const SplitCheck check = checkSplit(dir.file(c.source));
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_NE(check.text.find(c.text), std::string::npos) << check.text;
}

using K = SplitCheck::Kind;
// PastTheWidening leaves gaps between x00 and x89, yet x00 must be named, so the first part has to
// be found without an unbroken chain back to it. SecondIsAFolder shows that a folder with the
// right name does not count as a part.
INSTANTIATE_TEST_SUITE_P(
    SplitParts, Beside,
    ::testing::Values(
        BesideCase{"Alone", {"disk.001"}, "disk.001", K::Alone, ""},
        BesideCase{"PlainName", {"disk.img"}, "disk.img", K::Alone, ""},
        BesideCase{"FirstOfTwo", {"disk.001", "disk.002"}, "disk.001", K::FirstPart, "disk.002"},
        BesideCase{"SplitsOwn", {"xaa", "xab"}, "xaa", K::FirstPart, "xab"},
        BesideCase{"FromZero",
                   {"disk.000", "disk.001"},
                   "disk.001",
                   K::NotFirstPart,
                   "name its first part, 'disk.000'"},
        BesideCase{"Middle",
                   {"disk.001", "disk.002", "disk.003"},
                   "disk.002",
                   K::NotFirstPart,
                   "name its first part, 'disk.001'"},
        BesideCase{"FirstLost",
                   {"disk.002", "disk.003"},
                   "disk.002",
                   K::NotFirstPart,
                   "('disk.003' lies beside it), and its first part is not beside it"},
        BesideCase{"PastTheWidening",
                   {"x00", "x89", "x9000", "x9001"},
                   "x9001",
                   K::NotFirstPart,
                   "name its first part, 'x00'"},
        BesideCase{"SecondIsAFolder", {"disk.001", "disk.002/"}, "disk.001", K::Alone, ""}),
    test::ByName{});

TEST(PartNames, ALoneFirstPartIsToldWhereItsSecondWouldBe) {
    TempDir dir;
    // The dot in the folder's name must not be taken for part of the file's stem, and a part in
    // this subfolder does not lie beside disk.003.
    dir.write("b.c/disk.001", {1});
    dir.write("disk.003", {1});
    const SplitCheck lone = checkSplit(dir.file("b.c/disk.001"));
    EXPECT_EQ(lone.kind, SplitCheck::Kind::Alone);
    EXPECT_NE(lone.text.find("no second part ('disk.002')"), std::string::npos) << lone.text;
    // Both names parse as parts but neither starts a set, so the hint about a second part must not
    // appear for them.
    for (const char* name : {"disk.003", "disk.img"})
        EXPECT_EQ(checkSplit(dir.file(name)).text, "") << name;
}

} // namespace
} // namespace vandrelle
