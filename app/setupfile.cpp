// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "setupfile.h"

#include "sectors/disk.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {

namespace {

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

// The row of the keyword the line is, or null. Compared here, character by
// character: a call to compare a few characters would cost a large file of short
// lines more than all the rest of its reading.
inline const KeywordRow* keywordRow(std::string_view line) {
    for (const auto& row : kKeywords) {
        if (line.size() != row.line.size() || line[0] != row.line[0])
            continue;
        std::size_t i = 1;
        while (i < line.size() && line[i] == row.line[i])
            ++i;
        if (i == line.size())
            return &row;
    }
    return nullptr;
}

} // namespace

SetupKeyword classifySetupLine(std::string_view line) {
    const KeywordRow* row = keywordRow(line);
    return row ? row->keyword : SetupKeyword::None;
}

std::vector<std::string> setupLines(std::string_view bytes) {
    std::vector<std::string> lines;
    SetupLineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
    splitter.feed(bytes);
    splitter.finish();
    return lines;
}

SetupKeyword applySetupLine(SetupOutcome& outcome, std::string_view line) {
    const KeywordRow* row = keywordRow(line);
    if (row == nullptr)
        return SetupKeyword::None;
    if (row->keyword == SetupKeyword::Scroll)
        outcome.smooth = true;
    else if (row->keyword == SetupKeyword::NoScroll)
        outcome.smooth = false;
    else
        outcome.brand = row->bitmap;
    return row->keyword;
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

namespace {

template <class OnLine> bool readLines(const char* name, OnLine onLine) {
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

    SetupLineSplitter splitter(std::move(onLine));
    char chunk[64 * 1024];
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

} // namespace

bool readSetupFile(const std::function<void(std::string_view line)>& onLine, const char* name) {
    return readLines(name, std::cref(onLine));
}

bool readSetupFile(SetupOutcome& outcome, const char* name) {
    return readLines(name, [&outcome](std::string_view line) { applySetupLine(outcome, line); });
}

} // namespace vandrelle
