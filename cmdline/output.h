// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A program's standard output, which remembers why it first failed: by the end of the
// run the stream only knows that it did.

#include <cstdio>
#include <string_view>

namespace vandrelle::cmdline {

class Output {
public:
    Output(std::FILE* f, std::string_view program) : f_(f), program_(program) {}

    void put(std::string_view s);
    void flush();
    // Flushes; when anything was lost says so on `err` as "PROGRAM: write error:
    // REASON" and returns false. Every output ends here, --help and --version too.
    [[nodiscard]] bool finish(std::FILE* err);

private:
    void noteFailure();

    std::FILE* f_;
    std::string_view program_;
    int failure_ = 0;
};

} // namespace vandrelle::cmdline
