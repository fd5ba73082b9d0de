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

// The system calls a save goes through; a test stands a failing one in, or one that
// acts between two steps as someone else in the folder could.
struct SaveCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    // A file without a name in `folder`, open for writing (O_TMPFILE), or -1.
    int (*openUnnamed)(const char* folder, mode_t mode);
    // Gives the open file `fd` the name `to`, never over what stands there.
    int (*linkOpen)(int fd, const char* to);
    int (*link)(const char* from, const char* to);
    int (*renameNoReplace)(const char* from, const char* to);
};

[[nodiscard]] const SaveCalls& systemSaveCalls();

// What saveNewFile returns when the name was given, but what stood under it
// afterwards was not the file written: in a folder others may write to (a
// sticky, world-writable one whose owner may move anyone's files), someone put
// something else there meanwhile. Whatever it is, it is left as it is.
inline constexpr int kNameTakenMeanwhile = -1;

// Writes `bytes` to a new file `path`, mode 0600. The bytes go to a file without
// a name in the same folder where the filesystem has them (O_TMPFILE), or else
// to a temporary file there; they are synced, and only then is the file given
// the name: the name is never seen holding less than all of them, and an
// existing file or link there (even a dangling one) is left alone. After that
// the name is checked to be the very file written. A temporary is removed on
// every failure, and by SIGHUP, SIGINT or SIGTERM arriving meanwhile (one the
// caller ignores or handles itself is left to it). Returns 0, the errno that
// stopped it (EEXIST when the name is taken), or kNameTakenMeanwhile.
[[nodiscard]] int saveNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                              const SaveCalls& calls = systemSaveCalls());

} // namespace vandrelle::dump
