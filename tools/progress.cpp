// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "progress.h"

#include "text/terminaltext.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vandrelle::dump {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kProgram = "vandrelle-dump: ";
// The carriage return goes back to the first column and the escape sequence clears to the end of
// the line, so a shorter redraw leaves nothing of a longer one behind.
constexpr std::string_view kErase = "\r\x1b[K";

// Counts every byte except the UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
std::size_t codePoints(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// The last `keep` code points of `utf8`.
std::string_view lastCodePoints(std::string_view utf8, std::size_t keep) {
    // Walks back from the end and stops only on a byte that starts a character, so none is cut in
    // half; a `keep` past the length gives the whole text.
    std::size_t at = utf8.size();
    while (at > 0 && keep > 0) {
        --at;
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80)
            --keep;
    }
    return utf8.substr(at);
}

// Adding half a MiB before the shift rounds to the nearest: 1.5 MiB shows as 2, one byte under
// half a MiB as 0.
std::string mebibytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 19)) >> 20);
}

} // namespace

ProgressLine::ProgressLine(std::FILE* err, bool shown, unsigned columns, Clock clock)
    : err_(err), shown_(shown), columns_(columns),
      clock_(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)) {}

void ProgressLine::update(std::string_view subject, std::string_view does, std::uint64_t done,
                          std::uint64_t total) {
    if (!shown_)
        return;
    const auto now = clock_();
    if (subject != subject_) {
        clear();
        subject_ = subject;
        started_ = now;
        return;
    }
    // Once a line is up, redraws come at least 100 ms apart; drawn_ is looked at only while
    // visible_, as it may be left from an earlier step.
    if (now - started_ < 1s || (visible_ && now - drawn_ < 100ms))
        return;
    std::string tail = ": ";
    tail += does;
    if (total > 0) {
        const std::uint64_t percent = done >= total ? 100 : done * 100 / total;
        tail += ", " + std::to_string(percent) + "% (" + mebibytes(done) + " of " +
                mebibytes(total) + " MiB)";
    } else {
        tail += ", " + mebibytes(done) + " MiB";
    }
    // The subject gives way first: the line never wraps, or \r could not redraw it.
    const std::string name = terminalBytes(subject);
    // The last column stays free: 80 columns leave room for 79 code points.
    const std::size_t room = columns_ > 1 ? columns_ - 1 : 0;
    const std::size_t fixed = kProgram.size() + codePoints(tail);
    std::string line(kErase);
    line += kProgram;
    if (fixed + codePoints(name) <= room) {
        line += name;
    } else if (fixed + 3 < room) {
        // The end of the name is kept, where an ENTRY stands. With room 79 and fixed 50, the dots
        // are followed by the last 26 code points.
        line += "...";
        line += lastCodePoints(name, room - fixed - 3);
    } else {
        return; // a terminal too narrow for any of it
    }
    line += tail;
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
    visible_ = true;
    drawn_ = now;
}

// Emptying subject_ even when nothing is drawn makes the next update start its second afresh, also
// for the same subject.
void ProgressLine::clear() {
    if (visible_) {
        std::fwrite(kErase.data(), 1, kErase.size(), err_);
        std::fflush(err_);
    }
    visible_ = false;
    subject_.clear();
}

unsigned ProgressLine::columnsOf(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace vandrelle::dump
