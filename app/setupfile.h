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

// Cuts the file's bytes into lines as they arrive, chunk by chunk, so the
// reader can act on each line as soon as it is complete. The handler is called
// as it stands, not through a function object: a file of a million short lines
// costs little more than its bytes.
template <class OnLine> class SetupLineSplitter {
public:
    explicit SetupLineSplitter(OnLine onLine) : onLine_(std::move(onLine)) {}

    // Returns false once the end-of-file mark has been seen: nothing after it counts.
    bool feed(std::string_view bytes);
    // The end of the bytes: a last line without a line end still counts.
    void finish();

private:
    static constexpr char kCR = 13;
    static constexpr char kLF = 10;
    static constexpr char kEndOfFile = 26;

    OnLine onLine_;
    std::string line_;
    bool inLine_ = false;  // bytes of the current line have been read
    bool afterCR_ = false; // an LF now belongs to the previous line end
    bool ended_ = false;
};

template <class OnLine> bool SetupLineSplitter<OnLine>::feed(std::string_view bytes) {
    // Run by run; a line that lies whole in `bytes` goes to the handler from there.
    for (std::size_t at = 0; at < bytes.size();) {
        if (ended_)
            return false;
        if (afterCR_) {
            afterCR_ = false;
            if (bytes[at] == kLF) {
                ++at;
                continue;
            }
        }
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != kCR && bytes[end] != kEndOfFile)
            ++end;
        const std::string_view run = bytes.substr(at, end - at);
        at = end + 1;
        if (end < bytes.size() && bytes[end] == kCR && !inLine_) {
            onLine_(run.substr(0, kSetupLineLimit));
            afterCR_ = true;
            continue;
        }
        if (!run.empty()) {
            inLine_ = true;
            if (line_.size() < kSetupLineLimit)
                line_.append(run.substr(0, kSetupLineLimit - line_.size()));
        }
        if (end == bytes.size())
            break; // the line goes on in the next bytes
        if (bytes[end] == kEndOfFile) {
            finish();
            return false;
        }
        onLine_(std::string_view(line_));
        line_.clear();
        inLine_ = false;
        afterCR_ = true;
    }
    return !ended_;
}

template <class OnLine> void SetupLineSplitter<OnLine>::finish() {
    if (ended_)
        return;
    ended_ = true;
    if (inLine_)
        onLine_(std::string_view(line_));
    line_.clear();
    inLine_ = false;
}

[[nodiscard]] std::vector<std::string> setupLines(std::string_view bytes);

// What a setup file that opened comes to.
struct SetupOutcome {
    std::string_view brand; // the last brand line's bitmap name, empty when there was none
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
// The same, applying each line to `outcome`: when a read error ends the reading,
// `outcome` holds what the lines before it chose.
bool readSetupFile(SetupOutcome& outcome, const char* name = kSetupFileName);

} // namespace vandrelle
