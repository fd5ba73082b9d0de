// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cmdline/options.h"

#include "cmdline/output.h"
#include "sectors/version.h"
#include "text/terminaltext.h"

#include <cstdlib>

#include <getopt.h>

namespace vandrelle::cmdline {

namespace {

// The leading '-' has getopt_long hand over each operand where it stands (as
// kOperand) instead of moving it past the options; the ':' after it tells a missing
// value (':') from an option it does not know ('?'). -h is the one short option.
constexpr const char* kShortOptions = "-:h";
constexpr int kOperand = 1;
// getopt_long's answer for a long option: kFirstLong and its place in the list.
constexpr int kFirstLong = 0x100;

// The reader that has getopt_long's place in the C library.
const OptionReader* reading = nullptr;

} // namespace

std::vector<const char*> argumentList(const char* program, std::span<const std::string> args) {
    std::vector<const char*> list;
    list.reserve(args.size() + 1);
    list.push_back(program);
    for (const std::string& a : args)
        list.push_back(a.c_str());
    return list;
}

OptionReader::OptionReader(std::span<const Option> options, Argv argv)
    : options_(options), argv_(argv), given_(options.size()) {
    if (reading != nullptr)
        std::abort(); // two walks at once would share one place in the arguments
    reading = this;
    longOptions_.reserve(options.size() + 3);
    for (const Option& o : options)
        longOptions_.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr,
                                kFirstLong + static_cast<int>(longOptions_.size())});
    for (const char* name : {"help", "version"})
        longOptions_.push_back(
            {name, no_argument, nullptr, kFirstLong + static_cast<int>(longOptions_.size())});
    longOptions_.push_back({nullptr, 0, nullptr, 0});
    // 0, not 1: glibc starts over, reading the option string afresh.
    optind = 0;
    // The messages are written here, in the same words, with what they quote escaped.
    opterr = 0;
}

OptionReader::~OptionReader() {
    reading = nullptr;
}

bool OptionReader::next(Item& item) {
    // Without even a program's name (execve may give none) there is nothing to read,
    // and getopt_long would be handed no array at all.
    if (stopped_ || argv_.empty())
        return false;
    if (optionsEnded_) {
        if (afterEnd_ >= argv_.size())
            return false;
        item = Item{.kind = Item::Kind::Operand, .option = 0, .text = argv_[afterEnd_++]};
        return true;
    }
    // Nothing is written to the arguments: operands are handed over in place, never
    // moved, and only then would getopt_long write.
    const int c =
        ::getopt_long(static_cast<int>(argv_.size()), const_cast<char* const*>(argv_.data()),
                      kShortOptions, longOptions_.data(), nullptr);
    const int help = kFirstLong + static_cast<int>(options_.size());
    if (c == kOperand) {
        item = Item{.kind = Item::Kind::Operand, .option = 0, .text = optarg};
        return true;
    }
    if (c == -1) {
        // At the end, or past "--": what is left from optind on is operands.
        optionsEnded_ = true;
        afterEnd_ = optind > 0 ? static_cast<std::size_t>(optind) : argv_.size();
        return next(item);
    }
    if (c == 'h' || c == help) {
        stop(Action::Help);
        return false;
    }
    if (c == help + 1) {
        stop(Action::Version);
        return false;
    }
    if (c >= kFirstLong) {
        const auto at = static_cast<std::size_t>(c - kFirstLong);
        if (options_[at].once) {
            if (given_[at]) {
                stop(Action::UsageError,
                     "option '--" + std::string(options_[at].name) + "' can be given only once");
                return false;
            }
            given_[at] = true;
        }
        item = Item{.kind = Item::Kind::Option, .option = at, .text = optarg ? optarg : ""};
        return true;
    }
    stop(Action::UsageError, longOptionError(c));
    return false;
}

std::string OptionReader::longOptionError(int getoptResult) const {
    // getopt_long names the option it found in optopt; 0 when it found none.
    const auto named = [this] {
        return std::string(longOptions_[static_cast<std::size_t>(optopt - kFirstLong)].name);
    };
    if (getoptResult == ':')
        return "option '--" + named() + "' requires an argument";
    if (optopt >= kFirstLong)
        return "option '--" + named() + "' doesn't allow an argument";
    if (optopt != 0) {
        const char letter = static_cast<char>(optopt);
        return "invalid option -- '" + terminalBytes({&letter, 1}) + "'";
    }
    // A long option that no name begins with, or more than one: the argument it was
    // read from is the one before optind.
    const std::string_view arg = argv_[static_cast<std::size_t>(optind - 1)];
    const std::string_view typed = arg.substr(2, arg.find('=') - 2);
    std::string names;
    std::size_t matches = 0;
    for (const ::option& o : longOptions_) {
        if (o.name != nullptr && std::string_view(o.name).starts_with(typed)) {
            ++matches;
            names += " '--" + std::string(o.name) + "'";
        }
    }
    if (matches > 1)
        return "option '" + terminalBytes(arg) + "' is ambiguous; possibilities:" + names;
    return "unrecognized option '" + terminalBytes(arg) + "'";
}

void OptionReader::fail(std::string message) {
    stop(Action::UsageError, std::move(message));
}

void OptionReader::stop(Action action, std::string message) {
    stopped_ = true;
    action_ = action;
    message_ = std::move(message);
}

std::optional<Format> readFormatValue(OptionReader& reader, std::string_view name) {
    const auto format = readFormatNamed(name);
    if (!format)
        reader.fail("unknown format '" + terminalBytes(name) +
                    "' for --format (the formats: " + readFormatList() + ")");
    return format;
}

std::string versionLine(std::string_view program) {
    return std::string(program) + " (Vandrelle) " + std::string(kVersion);
}

std::string usageError(std::string_view program, std::string_view message) {
    return std::string(program) + ": " + std::string(message) + "\nTry '" + std::string(program) +
           " --help' for more information.\n";
}

std::optional<int> answer(Action action, std::string_view message, std::string_view program,
                          std::string_view help, std::FILE* out, std::FILE* err) {
    Output output(out, program);
    switch (action) {
    case Action::Run:
        return std::nullopt;
    case Action::UsageError: {
        const std::string text = usageError(program, message);
        std::fwrite(text.data(), 1, text.size(), err);
        return 2;
    }
    case Action::Help:
        output.put(help);
        break;
    case Action::Version:
        output.put(versionLine(program) + "\n");
        break;
    }
    return output.finish(err) ? 0 : 1;
}

} // namespace vandrelle::cmdline
