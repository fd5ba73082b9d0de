// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the window programs say on stderr about the disk they read: the
// failure line, or the note for a disk that holds no record.

#include "sector_builder.h"
#include "temp_dir.h"
#include "tests/support/case_name.h"

#include "sectors/backends.h"
#include "sectors/readreport.h"
#include "sectors/source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace vandrelle {
namespace {

using test::contents;
using test::SectorBuilder;
using test::TempDir;

// The reading sequence over `disk` as the window runs it, and what it told.
std::string told(std::unique_ptr<DiskBackend> disk, DisplayTexts* texts = nullptr) {
    std::FILE* err = std::tmpfile();
    auto reported = reportingReads("vandrelle", std::move(disk), err);
    SectorBuffer buffer{};
    const DisplayTexts shown = ReadHiddensector(*reported, buffer);
    if (texts)
        *texts = shown;
    return contents(err);
}

struct Case {
    const char* name;
    std::uint8_t fill62;
    std::uint8_t fill63;
    int changed; // a byte of sector 63 set to 0x41, or -1
    const char* said;
};

class WindowNote : public ::testing::TestWithParam<Case> {};

TEST_P(WindowNote, SaysWhenTheDiskHoldsNoRecord) {
    const auto& c = GetParam();
    TempDir dir;
    SectorBuilder s63(c.fill63);
    if (c.changed >= 0)
        s63.put(static_cast<std::size_t>(c.changed), {0x41});
    const std::string path = dir.write("disk.img", test::diskImage(SectorBuilder(c.fill62), s63));
    std::string error;
    auto disk = openSource(path, error);
    ASSERT_TRUE(disk) << error;
    DisplayTexts texts;
    const std::string line = told(std::move(disk), &texts);
    EXPECT_EQ(line, *c.said ? "vandrelle: " + path + ": " + c.said + "\n" : "");
    // The window shows the decode all the same.
    EXPECT_EQ(texts, decodeRecord(SectorBuilder(c.fill62).bytes(), s63.bytes()));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, WindowNote,
    ::testing::Values(
        Case{"AllZero", 0x00, 0x00, -1,
             "sectors 62 and 63 are empty (all zero): this disk holds no maker's record"},
        Case{"AllFF", 0xFF, 0xFF, -1,
             "sectors 62 and 63 are empty (all 0xFF): this disk holds no maker's record"},
        Case{"OneByteOff", 0x00, 0x00, 300, ""}, Case{"ZeroThenFF", 0x00, 0xFF, -1, ""}),
    test::ByName{});

TEST(WindowNote, AFailedReadGivesItsReasonAndNoNote) {
    EXPECT_EQ(told(noDisk()), "vandrelle: BIOS drive 80h: no hard disk found\n");
    EXPECT_EQ(told(std::make_unique<UnreadableDiskBackend>("/dev/sd\x1b[2Jq", "refused")),
              "vandrelle: /dev/sd\\u{1b}[2Jq: refused\n");
}

} // namespace
} // namespace vandrelle
