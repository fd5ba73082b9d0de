// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// vandrelle-dump's line on a terminal while a long step runs (an image taken
// out of an archive, an archive looked through): shown once the step has
// taken a second, redrawn in place, and erased before anything else is
// written and when the step ends.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace vandrelle::dump {

class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `shown`: stderr is a terminal (else nothing is ever written);
    // `columns`: its width, which the line stays within.
    ProgressLine(std::FILE* err, bool shown, unsigned columns, Clock clock = Clock{});

    // The step on `subject` (a SOURCE, or "SOURCE: ENTRY") has come to `done`
    // of `total` bytes (0: not known) of what it `does` ("taking it out").
    // A new subject is a new step: its second starts now.
    void update(std::string_view subject, std::string_view does, std::uint64_t done,
                std::uint64_t total);
    // Erases the line if it is shown; the next update starts a new step.
    void clear();

    // The width of the terminal on `fd`, or 80 where it does not say.
    [[nodiscard]] static unsigned columnsOf(int fd);

private:
    std::FILE* err_;
    bool shown_;
    unsigned columns_;
    Clock clock_;
    std::string subject_;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point drawn_{};
    bool visible_ = false;
};

} // namespace vandrelle::dump
