// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "setupfile.h"

#include "sectors/disk.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kEndOfFile = 26;

struct KeywordRow {
    std::string_view line;
    SetupKeyword keyword;
    std::string_view bitmap;
};

constexpr KeywordRow kKeywords[] = {
    {"QL", SetupKeyword::QL, "QLLOGO"},        {"TOR", SetupKeyword::TOR, "TORLOGO"},
    {"HAV", SetupKeyword::HAV, "HAVLOGO"},     {"SCROLL", SetupKeyword::Scroll, ""},
    {"NO SCROLL", SetupKeyword::NoScroll, ""},
};

[[noreturn]] void throwIoError(const char* name, int error) {
    throw SetupFileError(std::string(name) + ": " + errnoText(error));
}

} // namespace

SetupKeyword classifySetupLine(std::string_view line) {
    for (const auto& row : kKeywords)
        if (line == row.line)
            return row.keyword;
    return SetupKeyword::None;
}

std::string_view brandBitmap(SetupKeyword keyword) {
    for (const auto& row : kKeywords)
        if (row.keyword == keyword)
            return row.bitmap;
    return {};
}

bool SetupLineSplitter::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (ended_)
            return false;
        if (afterCR_) {
            afterCR_ = false;
            if (c == kLF)
                continue;
        }
        if (c == kEndOfFile) {
            finish();
            return false;
        }
        if (c == kCR) {
            onLine_(line_);
            line_.clear();
            inLine_ = false;
            afterCR_ = true;
            continue;
        }
        inLine_ = true;
        if (line_.size() < kSetupLineLimit)
            line_.push_back(c);
    }
    return !ended_;
}

void SetupLineSplitter::finish() {
    if (ended_)
        return;
    ended_ = true;
    if (inLine_)
        onLine_(line_);
    line_.clear();
    inLine_ = false;
}

std::vector<std::string> setupLines(std::string_view bytes) {
    std::vector<std::string> lines;
    SetupLineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
    splitter.feed(bytes);
    splitter.finish();
    return lines;
}

SetupKeyword applySetupLine(SetupOutcome& outcome, std::string_view line) {
    const SetupKeyword keyword = classifySetupLine(line);
    if (keyword == SetupKeyword::Scroll)
        outcome.smooth = true;
    else if (keyword == SetupKeyword::NoScroll)
        outcome.smooth = false;
    else if (auto bitmap = brandBitmap(keyword); !bitmap.empty())
        outcome.brand = bitmap;
    return keyword;
}

SetupOutcome evaluateSetup(std::string_view bytes) {
    SetupOutcome outcome;
    for (const auto& line : setupLines(bytes))
        applySetupLine(outcome, line);
    return outcome;
}

bool setupNameInCurrentDirectory(const char* name) {
    struct stat st {};
    return ::lstat(name, &st) == 0 || errno != ENOENT;
}

bool readSetupFile(const std::function<void(std::string_view line)>& onLine, const char* name) {
    // Only a regular file can be read as text. A directory, a FIFO, a terminal or
    // another device of that name is a setup file that cannot be opened, as on a
    // system where such a name never opens as a text file: it can neither hold
    // up start-up nor be touched by the open.
    struct stat st {};
    if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The descriptor closes on every way out, an exception from a line handler
    // included. Opened without waiting and never as a controlling terminal, in
    // case the name was swapped for something else between the look and the open.
    UniqueFd file = openReadOnly(name);
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;

    SetupLineSplitter splitter(onLine);
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwIoError(name, errno);
        }
        if (n == 0) {
            splitter.finish();
            break;
        }
        if (!splitter.feed(std::string_view(chunk, static_cast<std::size_t>(n))))
            break;
    }
    if (::close(file.release()) != 0 && errno != EINTR)
        throwIoError(name, errno);
    return true;
}

} // namespace vandrelle
