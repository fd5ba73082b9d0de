// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The command lines of the two window programs, read as vandrelle-dump reads its own
// (cmdline/options.h): --help and --version are answered on stdout before any display
// is needed; anything else a program does not take is a usage error (status 2).

#include "cmdline/options.h"
#include "sectors/format.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelle::cli {

struct Arguments {
    using Action = cmdline::Action;
    Action action = Action::Run;
    std::vector<std::string> operands;
    std::optional<Format> format; // --format=NAME
    std::string message;          // the usage error, without the program name
};

// The arguments after the program name. One operand past `maxOperands` is a usage error,
// said once the options are read (so --help after it is still answered). A program that
// reads a SOURCE (`takesFormat`) also takes "--format=NAME" or "--format NAME".
[[nodiscard]] Arguments parse(std::span<const std::string> args, std::size_t maxOperands,
                              bool takesFormat = false);

// What a program does before anything else: prints its help or its version on stdout,
// or the usage error on stderr, and gives the exit status; nothing for a run.
[[nodiscard]] std::optional<int> answer(const Arguments& parsed, std::string_view program,
                                        std::string_view help);

using cmdline::usageError;
using cmdline::versionLine;
// "PROGRAM: PATH: REASON" for stderr, the path's controls and stray bytes shown as \xNN.
[[nodiscard]] std::string sourceError(std::string_view program, std::string_view path,
                                      std::string_view reason);

} // namespace vandrelle::cli
