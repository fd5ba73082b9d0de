// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The setup file sysconf.dat: a text file read once at start-up, line by line.
// A line ends at CR, and an LF right after the CR belongs to the line end; an
// LF anywhere else is an ordinary character. Byte 26 ends the file. Only the
// first 255 characters of a line are looked at, and a line counts only when it
// equals a keyword exactly.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelle {

inline constexpr const char* kSetupFileName = "sysconf.dat";
inline constexpr std::size_t kSetupLineLimit = 255;

enum class SetupKeyword { None, QL, TOR, HAV, Scroll, NoScroll };

[[nodiscard]] SetupKeyword classifySetupLine(std::string_view line);

// The bitmap a brand keyword shows ("QLLOGO", ...), or empty for the others.
[[nodiscard]] std::string_view brandBitmap(SetupKeyword keyword);

// Cuts the file's bytes into lines as they arrive, chunk by chunk, so the
// reader can act on each line as soon as it is complete.
class SetupLineSplitter {
public:
    using LineHandler = std::function<void(std::string_view line)>;

    explicit SetupLineSplitter(LineHandler onLine) : onLine_(std::move(onLine)) {}

    // Returns false once the end-of-file mark has been seen: nothing after it counts.
    bool feed(std::string_view bytes);
    // The end of the bytes: a last line without a line end still counts.
    void finish();

private:
    LineHandler onLine_;
    std::string line_;
    bool inLine_ = false;  // bytes of the current line have been read
    bool afterCR_ = false; // an LF now belongs to the previous line end
    bool ended_ = false;
};

[[nodiscard]] std::vector<std::string> setupLines(std::string_view bytes);

// What a setup file that opened comes to.
struct SetupOutcome {
    std::string brand; // the last brand line's bitmap name, empty when there was none
    bool smooth = false;
};

// What one line changes: a brand line sets the bitmap, SCROLL and NO SCROLL the flag.
// Returns the line's keyword.
SetupKeyword applySetupLine(SetupOutcome& outcome, std::string_view line);

[[nodiscard]] SetupOutcome evaluateSetup(std::string_view bytes);

// An I/O error while the setup file is read; the message names the file and
// the system's text for the error ("sysconf.dat: Input/output error").
class SetupFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the current directory has anything of that name: a file, readable or not, a
// directory, a FIFO, a device, a link that leads nowhere. Whatever stands under the
// name is the setup file, as it always was; only a name that is not there at all lets
// the file be looked for elsewhere. A directory that cannot be searched may hold the
// name, so it counts as holding it.
[[nodiscard]] bool setupNameInCurrentDirectory(const char* name = kSetupFileName);

// Reads the setup file `name` (by default in the current directory) and hands each line to
// onLine as it is read. Returns false, without calling onLine, when the file
// cannot be opened: missing, unreadable, or not a regular file (a directory,
// a FIFO or a device). Throws SetupFileError on an error while reading or
// closing a file that did open.
bool readSetupFile(const std::function<void(std::string_view line)>& onLine,
                   const char* name = kSetupFileName);

} // namespace vandrelle
