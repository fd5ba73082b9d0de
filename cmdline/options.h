// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The command lines of the three programs, read alike through glibc's getopt_long, the
// way GNU tools read theirs: a long option as "--NAME", or any start of its name that
// no other option shares ("--sav" for "--save-sectors"); its value as "--NAME=VALUE" or
// "--NAME VALUE"; "--" ends the options and a lone "-" is an operand. Every program
// takes -h or --help and --version, answered as soon as they come: what follows is
// not looked at. An option the program does not take, an abbreviation two options
// share, a missing value, a value to an option that takes none, is a usage error
// (status 2), said in GNU's words.

#include "sectors/format.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct option; // getopt_long's, from <getopt.h>

namespace vandrelle::cmdline {

// The arguments where main() was given them, the program's name first: read in place
// and never copied, so that a long list costs no more than itself.
using Argv = std::span<const char* const>;

// Strings (tests, benchmarks) as main() would be given them, after `program`: each up
// to its first NUL. The list points into `args`.
[[nodiscard]] std::vector<const char*> argumentList(const char* program,
                                                    std::span<const std::string> args);

// An option a program takes besides -h, --help and --version.
struct Option {
    const char* name;        // the long name, without "--"
    bool takesValue = false; // "--NAME=VALUE" or "--NAME VALUE"
    bool once = false;       // a second one is a usage error: its value would stand for the first
};

// What a command line asks of the program before anything is done.
enum class Action { Run, Help, Version, UsageError };

// An operand or an option, as the reader meets it.
struct Item {
    enum class Kind { Operand, Option };
    Kind kind = Kind::Operand;
    std::size_t option = 0; // an option's place in the program's list
    std::string_view text;  // an operand; an option's value (empty for one that takes none)
};

// Reads the arguments in the order given, without moving them: getopt_long is told to
// hand over operands where they stand (a leading '-' in its option string), so a second
// reader over the same arguments meets them again alike. getopt_long keeps its place in
// the C library, so one reader reads at a time: a reader started while another is alive
// ends the program.
class OptionReader {
public:
    OptionReader(std::span<const Option> options, Argv argv);
    ~OptionReader();
    OptionReader(const OptionReader&) = delete;
    OptionReader& operator=(const OptionReader&) = delete;

    // The next operand or option; false after the last one, and at help, version or a
    // usage error, which action() then says.
    [[nodiscard]] bool next(Item& item);
    // Stops the reading with a usage error of the program's own (a value it refuses).
    void fail(std::string message);

    // Run while the arguments read well.
    [[nodiscard]] Action action() const { return action_; }
    // The usage error, without the program's name; what it quotes of the arguments is
    // escaped for a terminal.
    [[nodiscard]] const std::string& message() const { return message_; }

private:
    void stop(Action action, std::string message = {});
    [[nodiscard]] std::string longOptionError(int getoptResult) const;

    std::span<const Option> options_;
    Argv argv_;
    std::vector<::option> longOptions_; // the program's, then help and version
    std::vector<bool> given_;           // the `once` options met so far
    std::size_t afterEnd_ = 0;          // past "--": the next operand's place
    bool optionsEnded_ = false;
    bool stopped_ = false;
    Action action_ = Action::Run;
    std::string message_;
};

// The value of --format, which the programs that read a SOURCE take: the format NAME
// names, or nothing and a usage error on `reader` that lists the formats.
[[nodiscard]] std::optional<Format> readFormatValue(OptionReader& reader, std::string_view name);

// "PROGRAM (Vandrelle) VERSION".
[[nodiscard]] std::string versionLine(std::string_view program);
// "PROGRAM: MESSAGE" and the line that points to --help, for stderr.
[[nodiscard]] std::string usageError(std::string_view program, std::string_view message);

// What a program does before anything else: prints `help` or its version line on
// `out`, or the usage error on `err`, and gives the exit status (1 when `out` lost what
// it was given, said on `err`); nothing for a run.
[[nodiscard]] std::optional<int> answer(Action action, std::string_view message,
                                        std::string_view program, std::string_view help,
                                        std::FILE* out, std::FILE* err);

} // namespace vandrelle::cmdline
