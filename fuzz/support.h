// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the fuzz targets share: a private folder for one fuzzing process, the
// SOURCE files made in it, and the check that output shows no raw control.

#include "sectors/backends.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vandrelle::fuzz {

// Made on first use, removed with everything in it at exit.
inline const std::string& scratchFolder() {
    struct Folder {
        std::string path = "/tmp/vandrelle-fuzz-XXXXXX";
        Folder() {
            if (::mkdtemp(path.data()) == nullptr)
                std::abort();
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

// A byte below 20h other than an allowed newline, DEL, or a C1 control in
// UTF-8: what a terminal would act on.
inline bool hasRawControl(std::string_view s, bool newlineAllowed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b < 0x20 && !(newlineAllowed && b == '\n')) || b == 0x7F)
            return true;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

} // namespace vandrelle::fuzz
