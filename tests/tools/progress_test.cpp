// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump's progress line, on a fake clock: when it shows, how it
// redraws, what it escapes, how it fits the terminal and that it goes.

#include "../sectors/temp_dir.h"

#include "tools/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace vandrelle::dump {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Terminal {
    std::FILE* f = std::tmpfile();
    Clock::time_point now{};
    [[nodiscard]] ProgressLine line(bool shown = true, unsigned columns = 80) {
        return ProgressLine(f, shown, columns, [this] { return now; });
    }
    [[nodiscard]] std::string written() const {
        std::fflush(f);
        std::string s;
        std::rewind(f);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            s.append(buf, n);
        return s;
    }
    ~Terminal() { std::fclose(f); }
};

constexpr std::string_view kErase = "\r\x1b[K";

TEST(ProgressLine, ShowsOnlyAfterASecondAndGoesAtTheEnd) {
    Terminal t;
    auto line = t.line();
    line.update("disk.zip: disk.vhd", "taking it out", 0, 200 << 20);
    t.now += 900ms;
    line.update("disk.zip: disk.vhd", "taking it out", 90 << 20, 200 << 20);
    EXPECT_EQ(t.written(), "");
    t.now += 200ms;
    line.update("disk.zip: disk.vhd", "taking it out", 100 << 20, 200 << 20);
    EXPECT_EQ(t.written(), std::string(kErase) +
                               "vandrelle-dump: disk.zip: disk.vhd: taking it out, 50% (100 of "
                               "200 MiB)");
    // Redrawn at most ten times a second.
    t.now += 50ms;
    line.update("disk.zip: disk.vhd", "taking it out", 110 << 20, 200 << 20);
    const std::size_t once = t.written().size();
    t.now += 60ms;
    line.update("disk.zip: disk.vhd", "taking it out", 120 << 20, 200 << 20);
    EXPECT_GT(t.written().size(), once);
    line.clear();
    EXPECT_TRUE(t.written().ends_with(std::string("(120 of 200 MiB)") + std::string(kErase)));
    // A new step waits its own second.
    const std::size_t cleared = t.written().size();
    line.update("disk.zip: other.vhd", "taking it out", 0, 0);
    t.now += 500ms;
    line.update("disk.zip: other.vhd", "taking it out", 1 << 20, 0);
    EXPECT_EQ(t.written().size(), cleared);
    t.now += 600ms;
    line.update("disk.zip: other.vhd", "taking it out", 3 << 20, 0);
    EXPECT_TRUE(t.written().ends_with("other.vhd: taking it out, 3 MiB"));
}

TEST(ProgressLine, NothingWhereStderrIsNoTerminal) {
    Terminal t;
    auto line = t.line(false);
    line.update("disk.tar.xz", "looking through it", 0, 100);
    t.now += 5s;
    line.update("disk.tar.xz", "looking through it", 50, 100);
    line.clear();
    EXPECT_EQ(t.written(), "");
}

// Names come from inside archives: their controls are escaped, and a long
// one gives way, keeping its end, so that the line never wraps.
TEST(ProgressLine, EscapesNamesAndFitsTheTerminal) {
    Terminal t;
    auto line = t.line(true, 72);
    const std::string subject = "disk.zip: " + std::string(40, 'x') + "\x1b[2J\xc3\x9c.vhd";
    line.update(subject, "taking it out", 0, 100 << 20);
    t.now += 2s;
    line.update(subject, "taking it out", 25 << 20, 100 << 20);
    const std::string shown = t.written().substr(kErase.size());
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_TRUE(shown.starts_with("vandrelle-dump: ...")) << shown;
    EXPECT_TRUE(shown.ends_with("\xc3\x9c.vhd: taking it out, 25% (25 of 100 MiB)")) << shown;
    std::size_t columns = 0;
    for (const char c : shown)
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_LT(columns, 72u);
}

} // namespace
} // namespace vandrelle::dump
