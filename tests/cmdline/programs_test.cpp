// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The three programs, as built, answer help, version and a bad option alike: the same
// status, on the same stream, in the same first line. None of these needs a display,
// so none is given one.

#include "../sectors/temp_dir.h"

#include "sectors/version.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace vandrelle {
namespace {

using test::TempDir;

struct Program {
    const char* name; // for the test's name
    const char* path;
};

// The dump program is in the table in every build; the other two join it when VANDRELLE_PATH is
// defined. That one macro guards both rows, so a build that sets it has to set VANDRELLE_VIEW_PATH
// as well.
constexpr Program kPrograms[] = {
    {"Dump", VANDRELLE_DUMP_PATH},
#ifdef VANDRELLE_PATH
    {"Vandrelle", VANDRELLE_PATH},
    {"View", VANDRELLE_VIEW_PATH},
#endif
};

enum class Stream { Out, Err };

struct AnswerCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    Stream stream;         // where the answer goes; the other stream stays empty
    std::string firstLine; // PROG stands for the program's name
};

const AnswerCase kCases[] = {
    {"ShortHelp", {"-h"}, 0, Stream::Out, "Usage: PROG"},
    {"Help", {"--help"}, 0, Stream::Out, "Usage: PROG"},
    {"Version", {"--version"}, 0, Stream::Out, "PROG (Vandrelle) " + std::string(kVersion)},
    {"VersionAbbreviated", {"--vers"}, 0, Stream::Out, "PROG (Vandrelle) " + std::string(kVersion)},
    {"UnknownOption", {"--bogus"}, 2, Stream::Err, "PROG: unrecognized option '--bogus'"},
    {"UnknownShortOption", {"-x"}, 2, Stream::Err, "PROG: invalid option -- 'x'"},
    // Answered as soon as they come: what follows is not looked at.
    {"HelpBeforeJunk", {"--help", "--bogus"}, 0, Stream::Out, "Usage: PROG"},
    {"VersionBeforeAnOperand",
     {"--version", "extra"},
     0,
     Stream::Out,
     "PROG (Vandrelle) " + std::string(kVersion)},
    {"JunkBeforeHelp", {"--bogus", "-h"}, 2, Stream::Err, "PROG: unrecognized option '--bogus'"},
};

// GoogleTest finds these overloads by argument-dependent lookup, so they have to stay in the
// namespace of the types they print.
void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

struct Result {
    // Stays -1 when the program could not be started, which no exit status (0 to 255) can equal.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end with each output stream sent to a file of its own. Files, unlike
// pipes, cannot fill up and block the child while the parent is still waiting for it.
Result runProgram(const std::string& path, const std::vector<std::string>& args) {
    TempDir io;
    const std::string outPath = io.file("out"), errPath = io.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_CREAT makes both files even if the program writes nothing, so the silent stream reads back
    // as an empty string.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<std::string> copies = args;
    copies.insert(copies.begin(), path);
    std::vector<char*> argv;
    // The pointers lead into the strings of `copies`, so the path has to be inserted before this
    // loop, and the vector must not change until the spawn is done.
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // No display, no session: an answer that needed one would fail here.
    std::string home = "HOME=" + io.path().string();
    char* env[] = {home.data(), nullptr};
    pid_t pid;
    Result r;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env);
    // Released ahead of the check, so that the early return does not leak it.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << path;
        return r;
    }
    int ws = 0;
    // A wait interrupted by a signal is taken up again; given up, it would leave `ws` at 0, which
    // reads as a clean exit.
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    // A death by signal is told as shells tell it: signal 11 gives 139, which matches no expected
    // status.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = test::slurp(outPath);
    r.err = test::slurp(errPath);
    return r;
}

// Text without a newline comes back whole, since find then gives npos.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

class ProgramAnswers : public ::testing::TestWithParam<std::tuple<Program, AnswerCase>> {};

TEST_P(ProgramAnswers, AsTheOthersDo) {
    const auto& [program, c] = GetParam();
    // The part after the last slash: "/build/prog" gives "prog". With no slash, npos + 1 wraps
    // round to 0 and the whole path is kept.
    const std::string name =
        std::string(program.path).substr(std::string(program.path).rfind('/') + 1);
    std::string want = c.firstLine;
    // Replaces the first PROG only, and every row needs one: without it, replace would throw
    // std::out_of_range.
    want.replace(want.find("PROG"), 4, name);
    const Result r = runProgram(program.path, c.args);
    EXPECT_EQ(r.status, c.status);
    const std::string& answer = c.stream == Stream::Out ? r.out : r.err;
    const std::string& other = c.stream == Stream::Out ? r.err : r.out;
    // A usage line may go on after the program's name, so only its start is compared; other first
    // lines have to match in full.
    if (c.stream == Stream::Out && c.firstLine.starts_with("Usage:")) {
        EXPECT_TRUE(firstLine(answer).starts_with(want)) << answer;
    } else {
        EXPECT_EQ(firstLine(answer), want) << answer;
    }
    EXPECT_EQ(other, "");
    if (c.stream == Stream::Err) {
        EXPECT_EQ(answer, want + "\nTry '" + name + " --help' for more information.\n");
    }
    // The short option has to print the same whole text as the long one, not just the same first
    // line.
    if (c.args.front() == "-h") {
        EXPECT_EQ(r.out, runProgram(program.path, {"--help"}).out);
    }
}

INSTANTIATE_TEST_SUITE_P(All, ProgramAnswers,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<ProgramAnswers::ParamType>& info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // such as Dump_ShortHelp, so the name fields must hold nothing else.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
} // namespace vandrelle
