// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/cli.h"

#include "sectors/readreport.h"
#include "sectors/version.h"
#include "text/terminaltext.h"

#include <cstdio>

namespace vandrelle::cli {

Arguments parse(std::span<const std::string> args, std::size_t maxOperands, bool takesFormat) {
    Arguments parsed;
    const auto fail = [&parsed](std::string message) {
        parsed.action = Arguments::Action::UsageError;
        parsed.message = std::move(message);
        return parsed;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a == "-" || a.empty() || a.front() != '-') {
            if (parsed.operands.size() == maxOperands)
                return fail("unexpected argument '" + terminalBytes(a) + "'");
            parsed.operands.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help" || a == "--version") {
            // Answered at once, as GNU programs do: what follows is not looked at.
            parsed.action = a == "--version" ? Arguments::Action::Version : Arguments::Action::Help;
            return parsed;
        } else if (takesFormat && (a == "--format" || a.starts_with("--format="))) {
            if (a == "--format" && i + 1 == args.size())
                return fail("option '--format' requires an argument");
            const std::string name = a == "--format" ? args[++i] : a.substr(a.find('=') + 1);
            parsed.format = readFormatNamed(name);
            if (!parsed.format)
                return fail("unknown format '" + terminalBytes(name) +
                            "' for --format (the formats: " + readFormatList() + ")");
        } else {
            return fail(a.starts_with("--")
                            ? "unrecognized option '" + terminalBytes(a) + "'"
                            : "invalid option -- '" + terminalBytes(a.substr(1, 1)) + "'");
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
