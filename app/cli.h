// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The command lines of the two window programs. --help and --version are answered
// on stdout before any display is needed; anything else a program does not take is
// a usage error (status 2).

#include "sectors/format.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelle::cli {

struct Arguments {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    std::vector<std::string> operands;
    std::optional<Format> format; // --format=NAME
    std::string message;          // the usage error, without the program name
};

// The arguments after the program name, GNU style: "--" ends the options, -h is
// --help, and --help or --version is answered as soon as it comes. A lone "-" is an
// operand; one past `maxOperands` is a usage error. A program that reads a
// SOURCE (`takesFormat`) also takes "--format=NAME" or "--format NAME".
[[nodiscard]] Arguments parse(std::span<const std::string> args, std::size_t maxOperands,
                              bool takesFormat = false);

// What a program does before anything else: prints its help or its version on stdout,
// or the usage error on stderr, and gives the exit status; nothing for a run.
[[nodiscard]] std::optional<int> answer(const Arguments& parsed, std::string_view program,
                                        std::string_view help);

// "PROGRAM (Vandrelle) VERSION".
[[nodiscard]] std::string versionLine(std::string_view program);
// "PROGRAM: MESSAGE" and the line that points to --help, for stderr.
[[nodiscard]] std::string usageError(std::string_view program, std::string_view message);
// "PROGRAM: PATH: REASON" for stderr, the path's controls and stray bytes shown as \xNN.
[[nodiscard]] std::string sourceError(std::string_view program, std::string_view path,
                                      std::string_view reason);

} // namespace vandrelle::cli
