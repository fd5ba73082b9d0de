// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/cli.h"

#include "sectors/readreport.h"
#include "sectors/terminaltext.h"
#include "sectors/version.h"

#include <cstdio>

namespace vandrelle::cli {

Arguments parse(std::span<const std::string> args, std::size_t maxOperands) {
    Arguments parsed;
    bool optionsEnded = false;
    for (const std::string& a : args) {
        if (optionsEnded || a == "-" || a.empty() || a.front() != '-') {
            if (parsed.operands.size() == maxOperands) {
                parsed.action = Arguments::Action::UsageError;
                parsed.message = "unexpected argument '" + terminalBytes(a) + "'";
                return parsed;
            }
            parsed.operands.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help" || a == "--version") {
            // Answered at once, as GNU programs do: what follows is not looked at.
            parsed.action = a == "--version" ? Arguments::Action::Version : Arguments::Action::Help;
            return parsed;
        } else {
            parsed.action = Arguments::Action::UsageError;
            parsed.message = a.starts_with("--")
                                 ? "unrecognized option '" + terminalBytes(a) + "'"
                                 : "invalid option -- '" + terminalBytes(a.substr(1, 1)) + "'";
            return parsed;
        }
    }
    return parsed;
}

std::optional<int> answer(const Arguments& parsed, std::string_view program,
                          std::string_view help) {
    switch (parsed.action) {
    case Arguments::Action::Help:
        std::fwrite(help.data(), 1, help.size(), stdout);
        return 0;
    case Arguments::Action::Version:
        std::puts(versionLine(program).c_str());
        return 0;
    case Arguments::Action::UsageError:
        std::fputs(usageError(program, parsed.message).c_str(), stderr);
        return 2;
    case Arguments::Action::Run:
        break;
    }
    return std::nullopt;
}

std::string versionLine(std::string_view program) {
    return std::string(program) + " (Vandrelle) " + std::string(kVersion);
}

std::string usageError(std::string_view program, std::string_view message) {
    return std::string(program) + ": " + std::string(message) + "\nTry '" + std::string(program) +
           " --help' for more information.\n";
}

std::string sourceError(std::string_view program, std::string_view path, std::string_view reason) {
    return messageLine(program, path, reason);
}

} // namespace vandrelle::cli
