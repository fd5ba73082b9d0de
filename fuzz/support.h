// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the fuzz targets share: a private folder for one fuzzing process, the
// SOURCE files made in it, and the check that output shows no raw control.

#include "sectors/backends.h"
#include "text/terminaltext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vandrelle::fuzz {

// Once this process is gone, however it went, removes `path` with everything in it.
// libFuzzer ends a run that found something (a crash, a timeout, a leak, a limit)
// through _exit, past every exit handler, and may be killed outright: so a process of
// its own waits for this one's end, which closes the pipe it reads, and then runs rm.
// Forked from a process with threads, it does nothing else before the exec.
inline void removeWhenGone(const std::string& path) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        std::abort();
    const char* const argv[] = {"rm", "-rf", "--", path.c_str(), nullptr};
    const pid_t watcher = ::fork();
    if (watcher < 0)
        std::abort();
    if (watcher == 0) {
        // Out of the way of the terminal's signals and of anything reading this
        // process's output, and holding nothing open of it but the pipe.
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        ::setpgid(0, 0);
        const int end = ::fcntl(ends[0], F_DUPFD, 10);
        const int null = ::open("/dev/null", O_RDWR);
        for (const int fd : {0, 1, 2})
            ::dup2(null, fd);
        ::dup2(end, 3);
        ::close_range(4, ~0U, 0); // the write end with the rest
        for (char byte;;) {
            const ssize_t n = ::read(3, &byte, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
        ::execv("/bin/rm", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    // The write end stays open, unused, for as long as this process lives.
    ::close(ends[0]);
}

// The fuzzing process's own folder under $TMPDIR (or /tmp): made on first use,
// removed with everything in it when the process ends.
inline const std::string& scratchFolder() {
    struct Folder {
        std::string path;
        Folder() {
            const char* tmp = std::getenv("TMPDIR");
            path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                   "/vandrelle-fuzz-XXXXXX";
            if (::mkdtemp(path.data()) == nullptr)
                std::abort();
            removeWhenGone(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline std::string scratchFile(const std::string& name) {
    return scratchFolder() + "/" + name;
}

// Writes `bytes` into a fresh file at `path`: a file an input may name.
inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

enum class SourceShape {
    Dump,  // a two-sector dump: the bytes, cut or padded to 1,024
    Image, // a disk image: the bytes at sector 62 of the first track
    AsIs,  // a file of the bytes' own size
};

// Writes a fresh SOURCE file at `path`; an image gets `extraSectors` more
// than the smallest.
inline void writeSource(const std::string& path, SourceShape shape, std::size_t extraSectors,
                        const std::uint8_t* bytes, std::size_t n) {
    std::size_t offset = 0, size = n;
    if (shape == SourceShape::Dump) {
        size = kDumpSize;
    } else if (shape == SourceShape::Image) {
        offset = (kFirstHiddenSector - 1) * kSectorSize;
        size = kMinimumImageSize + extraSectors * kSectorSize;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        std::abort();
    if (n > 0 && offset < size) {
        const std::size_t len = std::min(n, size - offset);
        if (::pwrite(fd, bytes, len, static_cast<off_t>(offset)) != static_cast<ssize_t>(len))
            std::abort();
    }
    ::close(fd);
}

// Raw bytes below 20h other than an allowed newline, or a character that
// shows escaped (a control, one of Unicode's format characters and separators):
// what a terminal would act on, or what would change how a line reads.
inline bool hasRawControl(std::string_view s, bool newlineAllowed) {
    for (std::size_t i = 0; i < s.size();) {
        const auto step = decodeUtf8(s, i);
        if (!step) {
            ++i;
            continue;
        }
        if (isEscapedCharacter(step->cp) && !(newlineAllowed && step->cp == '\n'))
            return true;
        i += step->length;
    }
    return false;
}

} // namespace vandrelle::fuzz
