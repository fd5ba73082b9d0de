// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// vandrelle-dump: decodes the machine record from disk images, block devices
// and two-sector dumps with the window's own decoders.

#include "cmdline/options.h"
#include "sectors/decoder.h"
#include "sectors/disk.h"
#include "sectors/sequence.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelle::dump {

inline constexpr std::string_view kProgram = "vandrelle-dump";

// --- the command line (arguments.cpp) ----------------------------------------------

// The arguments as main() was given them, the program's name first, read where they lie:
// the tool keeps no copy of them, so that a call over many SOURCEs takes no more memory
// than one.
using Arguments = cmdline::Argv;

// Arguments held as strings (tests, benchmarks) as the program is given them after its
// name: each up to its first NUL.
[[nodiscard]] std::vector<const char*> argumentList(std::span<const std::string> args);

struct Options {
    bool json = false;
    bool hex = false;
    bool sanitize = false;
    std::optional<std::string> saveSectors;
    std::optional<Format> format; // every SOURCE read as this, without detection
    std::size_t sourceCount = 0;  // none: BIOS drive 80h
};

struct Parsed {
    using Action = cmdline::Action;
    Action action = Action::Run;
    Options options;
    std::string message; // the usage error, what it quotes escaped for a terminal
};

// The arguments, GNU style (cmdline/options.h): options and SOURCEs may mix,
// "--save-sectors FILE" or "--save-sectors=FILE", "--format NAME" or "--format=NAME".
[[nodiscard]] Parsed parseArguments(Arguments args);

// Prints the help or the version on `out`, or the usage error on `err`, and gives the
// exit status; nothing for a run.
[[nodiscard]] std::optional<int> answer(const Parsed& parsed, std::FILE* out, std::FILE* err);

// The SOURCEs of arguments that parseArguments() took, in their order, read where
// they lie.
class Sources {
public:
    explicit Sources(Arguments args);
    // The next SOURCE, or false after the last.
    [[nodiscard]] bool next(std::string_view& source);

private:
    cmdline::OptionReader reader_;
};

// --- what is shown of a SOURCE (report.cpp, jsonline.cpp) ---------------------------

struct Record {
    std::string entry;           // inside an archive: the entry's path; else empty
    Format format = Format::Raw; // what the SOURCE held
    SectorBuffer sector62{};
    SectorBuffer sector63{};
    DisplayTexts texts;
};

// The fields --sanitize hides, texts and bytes alike, and what is shown for them.
inline constexpr Field kSanitizedFields[] = {Field::LSerNumber, Field::LMfgNumber};
inline constexpr std::string_view kHidden = "(hidden)";

// The report, grouped as the window's panels. `sanitized`: the record's serial and
// maker's numbers were hidden, so their bytes are not shown either. A record of an
// archive's entry names the entry after the SOURCE, in the report's first line and in
// the JSON's "entry".
void appendReport(std::string& out, std::string_view source, const Record& record, bool hex,
                  bool sanitized = false);

// A JSON string literal, quotes included, of UTF-8 text; bytes that are not
// UTF-8 become U+FFFD. Controls, DEL, C1 controls and Unicode's format characters
// and separators are escaped as \uXXXX (a surrogate pair beyond U+FFFF).
void appendJsonString(std::string& out, std::string_view utf8);
void appendJsonLine(std::string& out, std::string_view source, const Record& record);

// --- the run (run.cpp) ---------------------------------------------------------------

// Reads and decodes a SOURCE (the first disk image of an archive), as
// `format` when one is given, or gives the reason it cannot be read. A block
// device this user is refused is asked of `opener`, when there is one.
[[nodiscard]] bool readSource(const std::string& path, Record& record, std::string& error,
                              std::optional<Format> format = std::nullopt,
                              DeviceOpener opener = nullptr);

// The whole tool: returns the exit status (0, 1 when a SOURCE could not be
// read or saved, 2 on a usage error). `opener` as for readSource, for BIOS
// drive 80h too.
[[nodiscard]] int run(Arguments args, std::FILE* out, std::FILE* err,
                      DeviceOpener opener = nullptr);

// As above, with `drive80` standing for BIOS drive 80h when no SOURCE is given.
using DriveLookup = std::function<std::unique_ptr<DiskBackend>()>;
[[nodiscard]] int run(Arguments args, std::FILE* out, std::FILE* err, const DriveLookup& drive80,
                      DeviceOpener opener = nullptr);

} // namespace vandrelle::dump
