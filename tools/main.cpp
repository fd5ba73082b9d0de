// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dump.h"

#include "udisks/udisks.h"

#include <csignal>
#include <cstddef>
#include <cstdio>

int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) a write fails like one to a full
    // disk, for the report and the saved dump alike, instead of ending the
    // tool halfway.
    std::signal(SIGXFSZ, SIG_IGN);
    // The arguments are read where the system put them.
    const char* const* args = argv;
    // A disk this user may not open is asked of UDisks2.
    return vandrelle::dump::run({args, static_cast<std::size_t>(argc > 0 ? argc : 0)}, stdout,
                                stderr, vandrelle::openDeviceViaUDisks);
}
