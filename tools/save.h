// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Saving a file whole or not at all, and never over an existing name.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <sys/types.h>

namespace vandrelle::dump {

// The system calls a save goes through; a test stands a failing one in.
struct SaveCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*link)(const char* from, const char* to);
    int (*renameNoReplace)(const char* from, const char* to);
};

[[nodiscard]] const SaveCalls& systemSaveCalls();

// Writes `bytes` to a new file `path`, mode 0600. The bytes go to a temporary
// file in the same folder, are synced, and only then get the name: the name is
// never seen holding less than all of them, and an existing file or link
// there (even a dangling one) is left alone. The temporary is removed on every
// failure, and by SIGHUP, SIGINT or SIGTERM arriving meanwhile (one the
// caller ignores or handles itself is left to it). Returns 0 or the errno
// that stopped it; EEXIST when the name is taken.
[[nodiscard]] int saveNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                              const SaveCalls& calls = systemSaveCalls());

} // namespace vandrelle::dump
