// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cmdline/output.h"

#include "sectors/disk.h"
#include "sectors/readreport.h"

#include <cerrno>
#include <string>

namespace vandrelle::cmdline {

void Output::put(std::string_view s) {
    // Cleared so that noteFailure() cannot mistake an errno left by an earlier call for this
    // write's.
    errno = 0;
    if (std::fwrite(s.data(), 1, s.size(), f_) != s.size())
        noteFailure();
}

void Output::flush() {
    errno = 0;
    if (std::fflush(f_) != 0)
        noteFailure();
}

bool Output::finish(std::FILE* err) {
    flush();
    // The stream may carry an error from writes that bypassed put(); their errno is lost, hence
    // EIO.
    if (failure_ == 0 && std::ferror(f_))
        failure_ = EIO;
    if (failure_ == 0)
        return true;
    const std::string line = messageLine(program_, "write error", errnoText(failure_));
    std::fwrite(line.data(), 1, line.size(), err);
    return false;
}

void Output::noteFailure() {
    // The first reason stays: ENOSPC from put() outlasts a later flush's error. A zero errno
    // becomes EIO, because 0 means nothing failed.
    if (failure_ == 0)
        failure_ = errno != 0 ? errno : EIO;
}

} // namespace vandrelle::cmdline
