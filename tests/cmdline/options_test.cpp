// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The option reader the three programs share: what it hands over, in which order, and
// the usage errors it says, over a list of options like vandrelle-dump's.

#include "cmdline/options.h"
#include "tests/support/case_name.h"

#include "sectors/format.h"
#include "sectors/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vandrelle {
namespace {

using cmdline::Action;

// Runs argument lists through cmdline::OptionReader and compares the items handed over, the final
// action and the message with what is expected. walk() turns one run into plain strings for the
// table of cases, while the later tests hold the reader themselves to look at argument addresses,
// an empty argument vector and a refusal made by the caller. The last tests give an action to
// cmdline::answer() and read back the exit status and what went to each stream. The order of this
// table shows in results: item.option indexes it, and an ambiguity message lists its candidates in
// this order, with '--help' after '--hex'.
constexpr cmdline::Option kOptions[] = {
    {.name = "json"},
    {.name = "hex"},
    {.name = "sanitize"},
    {.name = "save-sectors", .takesValue = true, .once = true},
    {.name = "format", .takesValue = true},
};

struct Walk {
    std::vector<std::string> items; // an operand as it stands; an option as --NAME[=VALUE]
    Action action = Action::Run;
    std::string message;
};

// Drives the reader until next() returns false. The strings in the result are copies, so a Walk
// outlives the argument vector that item.text looks into.
Walk walk(const std::vector<std::string>& args) {
    const std::vector<const char*> argv = cmdline::argumentList("prog", args);
    cmdline::OptionReader reader(kOptions, argv);
    Walk w;
    for (cmdline::Item item; reader.next(item);) {
        if (item.kind == cmdline::Item::Kind::Operand) {
            // An operand goes in unmarked, so after "--" the operand --json looks just like the
            // flag. In DoubleDashEndsTheOptions the "-h" behind it settles the matter: read as an
            // option, it would end the walk with Action::Help.
            w.items.emplace_back(item.text);
            continue;
        }
        // The name comes from the table, not from what was typed, so "--js" is recorded as
        // "--json".
        const cmdline::Option& o = kOptions[item.option];
        std::string shown = "--";
        shown += o.name;
        // The '=' is added even for an empty value, and both spellings of a value come out alike:
        // "--save-sectors out.bin" becomes "--save-sectors=out.bin", and "--format=" stays
        // "--format=".
        if (o.takesValue) {
            shown += '=';
            shown += item.text;
        }
        w.items.push_back(std::move(shown));
    }
    // Read only after the loop, when next() has returned false and the action tells why: the
    // arguments ran out (Run), or help, version or a usage error came first.
    w.action = reader.action();
    w.message = reader.message();
    return w;
}

// One row of the table. The args leave out the program name, which walk() puts in front.
struct ReadCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> items; // what is handed over before the reader stops
    Action action;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OptionReading, HandsOverInOrderAndStopsAsGnuToolsDo) {
    const ReadCase& c = GetParam();
    const Walk w = walk(c.args);
    EXPECT_EQ(w.items, c.items);
    EXPECT_EQ(w.action, c.action);
    EXPECT_EQ(w.message, c.message);
}

// Messages quote an unknown or ambiguous option as typed, but name a recognized one in full:
// "--js=yes" is reported as '--json'. When adding a case with control bytes, remember that a \x
// escape takes in every hex digit after it, so the next character must not be one.
INSTANTIATE_TEST_SUITE_P(
    All, OptionReading,
    ::testing::Values(
        ReadCase{"NothingGiven", {}, {}, Action::Run, ""},
        // Operands stay where they stand among the options, never moved past them.
        ReadCase{"OperandsInPlace",
                 {"b", "--json", "a", "--hex"},
                 {"b", "--json", "a", "--hex"},
                 Action::Run,
                 ""},
        ReadCase{"ValueJoinedOrNext",
                 {"--format=raw", "--save-sectors", "out.bin", "x"},
                 {"--format=raw", "--save-sectors=out.bin", "x"},
                 Action::Run,
                 ""},
        // The next argument is the value whatever it looks like.
        ReadCase{"ValueThatLooksLikeAnOption",
                 {"--format", "--json"},
                 {"--format=--json"},
                 Action::Run,
                 ""},
        ReadCase{"EmptyValue", {"--format="}, {"--format="}, Action::Run, ""},
        ReadCase{"Abbreviations",
                 {"--js", "--sav", "f", "--form=raw", "--san"},
                 {"--json", "--save-sectors=f", "--format=raw", "--sanitize"},
                 Action::Run,
                 ""},
        ReadCase{"AbbreviationShared",
                 {"x", "--sa=\x1b[2J", "y"},
                 {"x"},
                 Action::UsageError,
                 "option '--sa=\\u{1b}[2J' is ambiguous; possibilities: '--sanitize' "
                 "'--save-sectors'"},
        ReadCase{"AbbreviationSharedWithHelp",
                 {"--he"},
                 {},
                 Action::UsageError,
                 "option '--he' is ambiguous; possibilities: '--hex' '--help'"},
        ReadCase{"HelpAbbreviated", {"--hel", "--bogus"}, {}, Action::Help, ""},
        ReadCase{"VersionAbbreviated", {"x", "--vers"}, {"x"}, Action::Version, ""},
        // Everything after "--" is an operand, "-" and "--" among them; so is "-" anywhere.
        ReadCase{"DoubleDashEndsTheOptions",
                 {"a", "--", "--json", "-h", "-", "--"},
                 {"a", "--json", "-h", "-", "--"},
                 Action::Run,
                 ""},
        ReadCase{"DoubleDashLast", {"--json", "--"}, {"--json"}, Action::Run, ""},
        ReadCase{"LoneDashAndEmpty", {"-", "", "--hex"}, {"-", "", "--hex"}, Action::Run, ""},
        // Answered as soon as they come: what follows is not looked at.
        ReadCase{"HelpBeforeJunk", {"a", "--help", "--bogus", "-x"}, {"a"}, Action::Help, ""},
        ReadCase{"ShortHelpInACluster", {"-hx"}, {}, Action::Help, ""},
        ReadCase{"VersionBeforeJunk", {"--version", "--format"}, {}, Action::Version, ""},
        ReadCase{"JunkBeforeHelp",
                 {"--bogus", "--help"},
                 {},
                 Action::UsageError,
                 "unrecognized option '--bogus'"},
        ReadCase{"ShortJunkBeforeHelp", {"-xh"}, {}, Action::UsageError, "invalid option -- 'x'"},
        ReadCase{"ColonIsNoOption", {"-:"}, {}, Action::UsageError, "invalid option -- ':'"},
        ReadCase{"MissingValue",
                 {"x", "--format"},
                 {"x"},
                 Action::UsageError,
                 "option '--format' requires an argument"},
        ReadCase{"MissingValueAbbreviated",
                 {"--save"},
                 {},
                 Action::UsageError,
                 "option '--save-sectors' requires an argument"},
        ReadCase{"ValueToAFlag",
                 {"--js=yes"},
                 {},
                 Action::UsageError,
                 "option '--json' doesn't allow an argument"},
        ReadCase{"ValueToHelp",
                 {"--help=x"},
                 {},
                 Action::UsageError,
                 "option '--help' doesn't allow an argument"},
        // Another FILE would silently stand for the first one; another --format is a
        // choice made again.
        ReadCase{"OnceGivenTwice",
                 {"--save-sectors=a", "x", "--sav", "a"},
                 {"--save-sectors=a", "x"},
                 Action::UsageError,
                 "option '--save-sectors' can be given only once"},
        ReadCase{"OthersGivenTwice",
                 {"--format=raw", "--json", "--format=dump", "--json"},
                 {"--format=raw", "--json", "--format=dump", "--json"},
                 Action::Run,
                 ""},
        // What the user typed goes back to the terminal escaped.
        ReadCase{"ControlsInAnUnknownOption",
                 {"--\x1b]0;x\x07=\xff"},
                 {},
                 Action::UsageError,
                 "unrecognized option '--\\u{1b}]0;x\\u{7}=\\xff'"},
        ReadCase{"StrayByteAsAShortOption",
                 {"-\xff"},
                 {},
                 Action::UsageError,
                 "invalid option -- '\\xff'"},
        ReadCase{"ControlAsAShortOption",
                 {"-\x1b"},
                 {},
                 Action::UsageError,
                 "invalid option -- '\\u{1b}'"}),
    test::ByName{});

// A second reader over the same arguments meets them again alike: the arguments are read
// in place, not moved, and the first reader's place is forgotten.
TEST(OptionReader, ReadsTheSameArgumentsTwiceAlike) {
    const std::vector<std::string> args = {"b", "--json", "a", "--", "--hex"};
    const std::vector<const char*> argv = cmdline::argumentList("prog", args);
    // A copy of the pointers, to show afterwards that the reader has not reordered them.
    const std::vector<const char*> before = argv;
    std::vector<const char*> operands[2];
    for (auto& seen : operands) {
        cmdline::OptionReader reader(kOptions, argv);
        for (cmdline::Item item; reader.next(item);) {
            // Addresses are kept, not text, and the vectors below compare them as pointers, so an
            // equal copy of an operand would fail. With "prog" at index 0, the operands b, a and
            // --hex stand at 1, 3 and 5.
            if (item.kind == cmdline::Item::Kind::Operand)
                seen.push_back(item.text.data());
        }
    }
    EXPECT_EQ(argv, before);
    // The operands are the arguments themselves, not copies.
    EXPECT_EQ(operands[0], (std::vector<const char*>{argv[1], argv[3], argv[5]}));
    EXPECT_EQ(operands[1], operands[0]);
}

TEST(OptionReader, ReadsNothingWithoutEvenAProgramName) {
    // Without even argv[0], a reader that stepped over the program name unchecked would start past
    // the end.
    cmdline::OptionReader reader(kOptions, cmdline::Argv{});
    cmdline::Item item;
    EXPECT_FALSE(reader.next(item));
    EXPECT_EQ(reader.action(), Action::Run);
}

TEST(OptionReader, StopsAtAProgramsOwnRefusal) {
    const std::vector<std::string> args = {"--format=\x1b[2Jzip", "x", "--bogus"};
    const std::vector<const char*> argv = cmdline::argumentList("prog", args);
    cmdline::OptionReader reader(kOptions, argv);
    cmdline::Item item;
    // Fatal on failure, because the next line uses the item this call fills in.
    ASSERT_TRUE(reader.next(item));
    // The refusal is recorded in the reader itself: the following next() returns false though "x"
    // is still waiting, and the message is about the format, not about --bogus.
    EXPECT_EQ(cmdline::readFormatValue(reader, item.text), std::nullopt);
    EXPECT_FALSE(reader.next(item));
    EXPECT_EQ(reader.action(), Action::UsageError);
    EXPECT_EQ(reader.message(), "unknown format '\\u{1b}[2Jzip' for --format (the formats: " +
                                    readFormatList() + ")");
}

// Reads the whole stream from its start. The rewind is also what permits reading after writing on
// the same stream, and c is an int so that byte 0xff is not taken for EOF.
std::string contents(std::FILE* f) {
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        text.push_back(static_cast<char>(c));
    return text;
}

// An empty status means that there was nothing to answer and the program should carry on.
struct Answered {
    std::optional<int> status;
    std::string err;
};

// Passes the same error message whatever the action, so the Help and Version rows also show that
// it stays unprinted there. The caller keeps ownership of out and closes it.
Answered answerOn(Action action, std::FILE* out) {
    std::FILE* err = std::tmpfile();
    const auto status =
        cmdline::answer(action, "unrecognized option '--bogus'", "prog", "Usage: prog\n", out, err);
    // The text must be taken before fclose(), which deletes a temporary file.
    Answered a{.status = status, .err = contents(err)};
    std::fclose(err);
    return a;
}

TEST(Answer, HelpVersionAndUsageErrorEachOnTheirStream) {
    struct Row {
        Action action;
        std::optional<int> status;
        std::string out;
        std::string err;
    };
    const Row rows[] = {
        {Action::Run, std::nullopt, "", ""},
        {Action::Help, 0, "Usage: prog\n", ""},
        {Action::Version, 0, "prog (Vandrelle) " + std::string(kVersion) + "\n", ""},
        {Action::UsageError, 2, "",
         "prog: unrecognized option '--bogus'\nTry 'prog --help' for more information.\n"},
    };
    for (const Row& r : rows) {
        // A new file for each row, so that no output carries over from the row before.
        std::FILE* out = std::tmpfile();
        const Answered a = answerOn(r.action, out);
        // The expected texts are added to tell which row failed.
        EXPECT_EQ(a.status, r.status) << r.out << r.err;
        EXPECT_EQ(contents(out), r.out);
        EXPECT_EQ(a.err, r.err);
        std::fclose(out);
    }
}

// Help and version that never reach the user are a failure, said as one.
TEST(Answer, OutputThatCannotBeWrittenFails) {
    for (const Action action : {Action::Help, Action::Version}) {
        // On Linux this device opens normally and refuses every write with ENOSPC. Since stdio
        // buffers short output, the error may appear only at a flush, so answer() has to see it
        // before returning its status; the fclose() below comes too late for that.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        const Answered a = answerOn(action, full);
        std::fclose(full);
        EXPECT_EQ(a.status, 1);
        EXPECT_EQ(a.err, "prog: write error: No space left on device\n");
    }
}

} // namespace
} // namespace vandrelle
