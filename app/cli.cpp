// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/cli.h"

#include "sectors/readreport.h"
#include "text/terminaltext.h"

#include <cstdio>

namespace vandrelle::cli {

namespace {

// Handed to the reader only when takesFormat is set. As the table's one entry, it lets parse()
// treat each Option item as the format without comparing names.
constexpr cmdline::Option kFormatOption[] = {{.name = "format", .takesValue = true}};

} // namespace

// With maxOperands 1, the operands "a b c" give operands {a} and the message "unexpected argument
// 'b'"; c is dropped.
Arguments parse(std::span<const std::string> args, std::size_t maxOperands, bool takesFormat) {
    const std::vector<const char*> argv = cmdline::argumentList("", args);
    cmdline::OptionReader reader(
        takesFormat ? std::span(kFormatOption) : std::span<const cmdline::Option>(), argv);
    Arguments parsed;
    std::optional<std::string_view> unexpected; // the first operand past maxOperands
    for (cmdline::Item item; reader.next(item);) {
        // A repeated option overwrites the earlier result, so the last one stands.
        if (item.kind == cmdline::Item::Kind::Option)
            parsed.format = cmdline::readFormatValue(reader, item.text);
        else if (parsed.operands.size() < maxOperands)
            parsed.operands.emplace_back(item.text);
        else if (!unexpected)
            unexpected = item.text;
    }
    parsed.action = reader.action();
    parsed.message = reader.message();
    // The reader's own outcome comes first: a surplus operand becomes the error only if the action
    // is still Run, so help or an earlier usage error keeps its message.
    if (parsed.action == Arguments::Action::Run && unexpected) {
        parsed.action = Arguments::Action::UsageError;
        parsed.message = "unexpected argument '" + terminalBytes(*unexpected) + "'";
    }
    return parsed;
}

std::optional<int> answer(const Arguments& parsed, std::string_view program,
                          std::string_view help) {
    return cmdline::answer(parsed.action, parsed.message, program, help, stdout, stderr);
}

std::string sourceError(std::string_view program, std::string_view path, std::string_view reason) {
    return messageLine(program, path, reason);
}

} // namespace vandrelle::cli
