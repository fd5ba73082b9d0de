// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The setup file's line rules and its reading, the scroll step plans and the
// pace of a smooth loop, as plain values.

#include "app/scrollplan.h"
#include "app/setupfile.h"
#include "tests/support/case_name.h"
#include "tests/support/tempcwd.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

using namespace vandrelle;

namespace {

using Lines = std::vector<std::string>;

// --- the lines of a setup file --------------------------------------------------

struct LinesCase {
    const char* name;
    // The expected lists follow from four rules: a carriage return ends a line, one line feed
    // right after it belongs to that end, the byte 0x1A ends the file, and a line keeps at most
    // 255 characters.
    std::string bytes;
    Lines expected;
};

// GoogleTest finds this overload through the argument's namespace when it prints a parameter;
// without it a failure would show the struct as a dump of its raw bytes.
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupLines : public ::testing::TestWithParam<LinesCase> {};

// The lines of `chunks` fed to a splitter one after the other.
Lines linesFed(const std::vector<std::string>& chunks) {
    Lines lines;
    // Each view is copied into a string of its own, so the result does not depend on how long the
    // bytes behind the view last.
    SetupLineSplitter splitter([&](std::string_view l) { lines.emplace_back(l); });
    for (const std::string& chunk : chunks)
        splitter.feed(chunk);
    // A chunk cannot tell whether more bytes follow, so a last line without an end, such as TOR in
    // "QL\r\nTOR", comes out only through this call.
    splitter.finish();
    return lines;
}

// The 12 bytes of the CrLf case are cut at 13 places: cut 3 parts a carriage return from its line
// feed, while cuts 0 and 12 feed an empty chunk, which must change nothing.
TEST_P(SetupLines, EndAtCarriageReturnAndStopAtTheEndMark) {
    const LinesCase& c = GetParam();
    EXPECT_EQ(setupLines(c.bytes), c.expected);
    // The same lines however the bytes arrive: cut in two anywhere, or one at a time.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
        EXPECT_EQ(linesFed({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.expected) << cut;
    std::vector<std::string> bytewise;
    // The arguments (1, b) choose the string constructor of a count and a character, so each chunk
    // is one byte long. The Empty case makes no chunk, and finish() alone must then give no line.
    for (const char b : c.bytes)
        bytewise.emplace_back(1, b);
    EXPECT_EQ(linesFed(bytewise), c.expected);
}

// In EmptyLines, "\r\n\r\r\n" splits into CR LF, CR and CR LF, hence three empty lines. An end
// mark gives out the text gathered before it, but right after a line end there is none and no
// empty line is added. The part of a long line beyond 255 characters is dropped up to its end, not
// carried into the next line.
INSTANTIATE_TEST_SUITE_P(
    Setup, SetupLines,
    ::testing::Values(LinesCase{"Empty", "", {}},
                      LinesCase{"CrLf", "QL\r\nSCROLL\r\n", {"QL", "SCROLL"}},
                      LinesCase{"CrOnly", "QL\rSCROLL\r", {"QL", "SCROLL"}},
                      LinesCase{"LfOnlyIsOneLine", "QL\nSCROLL\n", {"QL\nSCROLL\n"}},
                      LinesCase{"LastLineWithoutEnd", "QL\r\nTOR", {"QL", "TOR"}},
                      LinesCase{"EmptyLines", "\r\n\r\r\n", {"", "", ""}},
                      LinesCase{"LfAfterCrLfIsText", "A\r\n\nB", {"A", "\nB"}},
                      LinesCase{"EndMark", "QL\r\n\x1aHAV\r\n", {"QL"}},
                      LinesCase{"EndMarkInsideALine", "QL\x1aX\r\nHAV", {"QL"}},
                      LinesCase{"EndMarkAfterCr", "QL\r\x1a\nHAV", {"QL"}},
                      LinesCase{"LongLineCutTo255",
                                std::string(300, 'x') + "\r\nQL",
                                {std::string(255, 'x'), "QL"}},
                      LinesCase{"LongLinesAtTheEndMark",
                                std::string(256, 'y') + "\r" + std::string(260, 'z') + "\x1a",
                                {std::string(255, 'y'), std::string(255, 'z')}}),
    test::ByName{});

TEST(SetupLineSplitter, StopsAtTheEndMarkAcrossChunks) {
    Lines lines;
    SetupLineSplitter splitter([&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_TRUE(splitter.feed("QL\r"));
    // The line feed that opens this chunk belongs to the carriage return that closed the last one,
    // so the splitter has to remember it between calls; otherwise the second line would be
    // "\nSCROLL".
    EXPECT_TRUE(splitter.feed("\nSCR"));
    // False tells the caller to stop feeding. The line begun as SCR in the chunk before is still
    // completed, and TOR, behind the mark in the same chunk, is dropped.
    EXPECT_FALSE(splitter.feed("OLL\x1aTOR\r\n"));
    // The stop is lasting: a caller that feeds on regardless gets false again and no further line.
    EXPECT_FALSE(splitter.feed("HAV\r\n"));
    splitter.finish();
    EXPECT_EQ(lines, (Lines{"QL", "SCROLL"}));
}

// --- what a line and a file come to ---------------------------------------------

TEST(SetupKeywords, OnlyTheExactLineCounts) {
    // The rows that give None each differ from a keyword by one thing: letter case, a blank at
    // either end, a doubled blank or a tab. Trimming or folding case in the classifier would break
    // them.
    const std::pair<const char*, SetupKeyword> rows[] = {
        {"QL", SetupKeyword::QL},
        {"TOR", SetupKeyword::TOR},
        {"HAV", SetupKeyword::HAV},
        {"SCROLL", SetupKeyword::Scroll},
        {"NO SCROLL", SetupKeyword::NoScroll},
        {"ql", SetupKeyword::None},
        {"Scroll", SetupKeyword::None},
        {" QL", SetupKeyword::None},
        {"HAV ", SetupKeyword::None},
        {"NO  SCROLL", SetupKeyword::None},
        {"NO\tSCROLL", SetupKeyword::None},
        {"", SetupKeyword::None},
    };
    for (const auto& [line, keyword] : rows)
        EXPECT_EQ(classifySetupLine(line), keyword) << '"' << line << '"';
}

struct OutcomeCase {
    const char* name;
    std::string bytes;
    // The name of the logo bitmap, not the keyword: the line QL comes out as QLLOGO. It stays
    // empty when no brand line is found.
    std::string brand;
    bool smooth;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

// Brand and scroll mode are kept apart, and within each the later line replaces the earlier. For
// TOR, SCROLL, QL the brand goes from TORLOGO to QLLOGO while smooth, once set, stays true.
TEST_P(SetupOutcomes, LastLineOfEachKindWins) {
    const SetupOutcome got = evaluateSetup(GetParam().bytes);
    EXPECT_EQ(got.brand, GetParam().brand);
    EXPECT_EQ(got.smooth, GetParam().smooth);
}

// KeywordBeyond255Chars shows the line limit at work: 255 blanks fill the line, so the SCROLL
// behind them is cut off and nothing matches. In LfOnly the whole file is one line, which is no
// keyword either.
INSTANTIATE_TEST_SUITE_P(
    Setup, SetupOutcomes,
    ::testing::Values(
        OutcomeCase{"EmptyFile", "", "", false}, OutcomeCase{"QLOnly", "QL\r\n", "QLLOGO", false},
        OutcomeCase{"ScrollOnly", "SCROLL\r\n", "", true},
        OutcomeCase{"LastBrandWins", "QL\r\nHAV\r\n", "HAVLOGO", false},
        OutcomeCase{"LastScrollWins", "SCROLL\r\nNO SCROLL\r\n", "", false},
        OutcomeCase{"KindsIndependent", "TOR\r\nSCROLL\r\nQL\r\n", "QLLOGO", true},
        OutcomeCase{"CrOnly", "TOR\rSCROLL\r", "TORLOGO", true},
        OutcomeCase{"LfOnly", "TOR\nSCROLL\n", "", false},
        OutcomeCase{"AfterEndMark", "QL\r\n\x1aSCROLL\r\nHAV\r\n", "QLLOGO", false},
        OutcomeCase{"KeywordAfterALongLine", std::string(1000, 'Q') + "\r\nSCROLL", "", true},
        OutcomeCase{"KeywordBeyond255Chars", std::string(255, ' ') + "SCROLL\r\n", "", false}),
    test::ByName{});

// --- the file itself ------------------------------------------------------------

// What can stand under the setup file's name; each makes it in the current directory.
struct NameCase {
    const char* name;
    // It returns nothing because ASSERT_EQ, used in the cases, needs a void function to return
    // from. A failure there leaves only the lambda, and the test body still goes on to read.
    std::function<void()> make;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class SetupFileThatCannotBeOpened : public ::testing::TestWithParam<NameCase> {};

// None of these can be read as a text file: the reader says so without a line and
// without an error, and without waiting (a FIFO has no writer).
TEST_P(SetupFileThatCannotBeOpened, GivesNoLineAndNoError) {
    // The cases create their entry under a relative name, so the temporary directory must be the
    // current one before make() runs.
    InTempDir dir;
    GetParam().make();
    int calls = 0;
    EXPECT_FALSE(readSetupFile([&](std::string_view) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Setup, SetupFileThatCannotBeOpened,
    ::testing::Values(NameCase{"Missing",
                               [] {
                               }},
                      // Unreadable for root too is hard to make; a dangling link stands for it.
                      NameCase{"DanglingLink",
                               [] {
                                   // The link itself exists, but opening it follows it to a target
                                   // that does not.
                                   ASSERT_EQ(::symlink("nowhere", kSetupFileName), 0);
                               }},
                      NameCase{"Directory",
                               [] {
                                   // Linux lets a directory be opened for reading and fails only
                                   // the read, with EISDIR. An open that succeeds is therefore not
                                   // enough; the reader must give false here, not a read error.
                                   ASSERT_EQ(::mkdir(kSetupFileName, 0755), 0);
                               }},
                      NameCase{"Fifo",
                               [] {
                                   // A plain blocking open of a FIFO for reading waits for a
                                   // writer, so a reader that lost its guard would hang here
                                   // instead of failing.
                                   ASSERT_EQ(::mkfifo(kSetupFileName, 0644), 0);
                               }},
                      NameCase{"Device",
                               [] {
                                   // The null device opens and is at its end at once, so without a
                                   // look at the file's type it would pass for an empty setup file
                                   // and return true.
                                   ASSERT_EQ(::symlink("/dev/null", kSetupFileName), 0);
                               }}),
    test::ByName{});

TEST(SetupFile, AReadErrorAfterTheOpenIsReported) {
    InTempDir dir;
    // A regular file whose first read fails: this process's memory at address 0.
    ASSERT_EQ(::symlink("/proc/self/mem", kSetupFileName), 0);
    try {
        (void)readSetupFile([](std::string_view) {});
        FAIL() << "a read error must raise";
    } catch (const SetupFileError& e) {
        // The message is the file's name, a colon and the system's text for EIO, with no full
        // stop.
        EXPECT_STREQ(e.what(), "sysconf.dat: Input/output error");
    }
}

TEST(SetupFile, IsReadLineByLine) {
    InTempDir dir;
    // Larger than one read, so lines cross chunk boundaries.
    std::string bytes;
    Lines expected;
    // Each line has seven fixed bytes, "line " and its CR LF, and the numbers 0 to 1999 add 6890
    // digits, which makes 20890 bytes in all.
    for (int i = 0; i < 2000; ++i) {
        expected.push_back("line " + std::to_string(i));
        bytes += expected.back() + "\r\n";
    }
    // The mark follows a complete line, so it adds no empty one, and "tail" must not turn up among
    // the lines read.
    dir.write(kSetupFileName, bytes + "\x1a" + "tail\r\n");
    Lines got;
    EXPECT_TRUE(readSetupFile([&](std::string_view l) { got.emplace_back(l); }));
    EXPECT_EQ(got, expected);
}

// --- scroll steps ---------------------------------------------------------------

std::vector<int> repeated(std::vector<int> head, int value, std::size_t total) {
    // The head is padded at its end up to `total` values, so repeated({3, 1}, 0, 8) is 3, 1 and
    // six zeros. A total smaller than the head would cut it short.
    head.resize(total, value);
    return head;
}

struct StepsCase {
    const char* name;
    ScrollKey key;
    bool smooth;
    int from;
    // Every position of the plan, with the repeats once an end is reached: a smooth plan keeps its
    // full count, so Page Up at 0 still has 104 entries, all zero.
    std::vector<int> expected;
};

void PrintTo(const StepsCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrollSteps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(ScrollSteps, VisitTheClampedPositions) {
    const auto& c = GetParam();
    EXPECT_EQ(scrollSteps(c.key, c.smooth, c.from), c.expected);
}

// Page Down takes 104 steps of 3 pixels: the step numbers 1 to 104 become 20, 23 and so on up to
// 17 + 312 = 329, the same place the jump from 17 lands on.
std::vector<int> pageDownFrom17() {
    std::vector<int> steps(104);
    std::iota(steps.begin(), steps.end(), 1);
    for (int& p : steps)
        p = 17 + 3 * p;
    return steps;
}

using K = ScrollKey;
// Smooth Home and End speed up by one pixel a step: from 17 the moves of 1, 2, 3, 4 and 5 give 16,
// 14, 11, 7 and 2, and the sixth is held at 0. End reaches 435 after 29 steps, and the 30th, at
// 465, is held at 450. Up and Down move 2 pixels eight times, as far as their jump of 16.
INSTANTIATE_TEST_SUITE_P(
    Scroll, ScrollSteps,
    ::testing::Values(StepsCase{"SmoothHomeFrom17", K::Home, true, 17,
                                repeated({16, 14, 11, 7, 2}, 0, 30)},
                      StepsCase{"SmoothPageDownFrom17", K::PageDown, true, 17, pageDownFrom17()},
                      StepsCase{"SmoothDownFrom449", K::Down, true, 449, repeated({}, 450, 8)},
                      StepsCase{"SmoothUpFrom5", K::Up, true, 5, repeated({3, 1}, 0, 8)},
                      StepsCase{"SmoothEndFrom0", K::End, true, 0,
                                repeated({1,   3,   6,   10,  15,  21,  28,  36,  45,  55,
                                          66,  78,  91,  105, 120, 136, 153, 171, 190, 210,
                                          231, 253, 276, 300, 325, 351, 378, 406, 435},
                                         450, 30)},
                      StepsCase{"SmoothPageUpAt0", K::PageUp, true, 0, repeated({}, 0, 104)},
                      StepsCase{"JumpPageDownFrom17", K::PageDown, false, 17, {329}},
                      StepsCase{"JumpPageDownFrom329", K::PageDown, false, 329, {450}},
                      StepsCase{"JumpPageUpFrom329", K::PageUp, false, 329, {17}},
                      StepsCase{"JumpUpFrom10", K::Up, false, 10, {0}},
                      StepsCase{"JumpDownFrom17", K::Down, false, 17, {33}},
                      StepsCase{"JumpHome", K::Home, false, 300, {0}},
                      StepsCase{"JumpEnd", K::End, false, 17, {450}},
                      StepsCase{"JumpEndAt450", K::End, false, 450, {450}},
                      StepsCase{"JumpHomeAt0", K::Home, false, 0, {0}}),
    test::ByName{});

TEST(ScrollKeys, SixVirtualKeysScroll) {
    EXPECT_EQ(scrollKeyForVirtualKey(33), ScrollKey::PageUp);
    EXPECT_EQ(scrollKeyForVirtualKey(34), ScrollKey::PageDown);
    EXPECT_EQ(scrollKeyForVirtualKey(35), ScrollKey::End);
    EXPECT_EQ(scrollKeyForVirtualKey(36), ScrollKey::Home);
    EXPECT_EQ(scrollKeyForVirtualKey(38), ScrollKey::Up);
    EXPECT_EQ(scrollKeyForVirtualKey(40), ScrollKey::Down);
    // Left and Right lie between the codes that scroll, so a plain range check from 33 to 40 would
    // wrongly take them in.
    EXPECT_FALSE(scrollKeyForVirtualKey(37)); // Left
    EXPECT_FALSE(scrollKeyForVirtualKey(39)); // Right
    EXPECT_FALSE(scrollKeyForVirtualKey(9));  // Tab
}

// --- the pace of a smooth loop --------------------------------------------------

// A clock that moves only when told: a step takes `work`, a sleep ends at its time.
struct FakeClock {
    // It starts at the clock's epoch, so the time passed is simply `now` less a default
    // time_point.
    StepPacer::Clock::time_point now{};
    std::vector<StepPacer::Clock::duration> sleeps;
    // Both lambdas hold a pointer to this clock, so it must outlive the pacer and stay where it
    // is.
    StepPacer pacer(StepPacer::Clock::duration floor) {
        return StepPacer([this] { return now; },
                         [this](StepPacer::Clock::time_point due) {
                             // The length is noted before the clock moves on; the other way round
                             // every sleep would count as zero.
                             sleeps.push_back(due - now);
                             now = due;
                         },
                         floor);
    }
};

TEST(StepPacer, AQuickStepWaitsOutTheRestOfItsFloor) {
    using namespace std::chrono_literals;
    FakeClock clock;
    StepPacer pacer = clock.pacer(kSmoothStepFloor);
    int steps = 0;
    // The values stand on both sides of the 2 ms floor, with 1999 us just below it and 2000 us
    // exactly on it.
    for (const auto work : {0us, 500us, 1999us, 2000us, 7000us}) {
        const auto began = clock.now;
        pacer.run([&] {
            ++steps;
            clock.now += work;
        });
        // Never shorter than the floor; a slow step is not made slower.
        EXPECT_EQ(clock.now - began, std::max<StepPacer::Clock::duration>(work, 2ms))
            << work.count() << " us of work";
    }
    EXPECT_EQ(steps, 5);
    // Only the three steps below the floor sleep, for 2000 - 0, 2000 - 500 and 2000 - 1999 us. A
    // step that has used up its floor must not call the sleeper at all, not even for zero time.
    EXPECT_EQ(clock.sleeps, (std::vector<StepPacer::Clock::duration>{2000us, 1500us, 1us}));
}

TEST(StepPacer, SmoothLoopsTakeTheirStepsTimesTheFloor) {
    using namespace std::chrono_literals;
    // Page Down glides for about 0.2 s, Home and End for 60 ms, Up and Down for 16 ms.
    const std::pair<ScrollKey, StepPacer::Clock::duration> rows[] = {
        {ScrollKey::PageDown, 208ms}, {ScrollKey::PageUp, 208ms}, {ScrollKey::Home, 60ms},
        {ScrollKey::End, 60ms},       {ScrollKey::Up, 16ms},      {ScrollKey::Down, 16ms},
    };
    for (const auto& [key, length] : rows) {
        FakeClock clock;
        StepPacer pacer = clock.pacer(kSmoothStepFloor);
        // Only the number of steps counts, not the positions: 104, 30 and 8 steps of 2 ms give
        // 208, 60 and 16 ms.
        for ([[maybe_unused]] int position : scrollSteps(key, true, 200))
            pacer.run([] {});
        EXPECT_EQ(clock.now - StepPacer::Clock::time_point{}, length) << int(key);
    }
}

} // namespace
