// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tempfile.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace vandrelle::images {

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

UniqueFd openTemporaryFile(const std::string& folder, std::string& error, bool useTmpfile) {
    if (useTmpfile) {
        UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd)
            return fd;
        // Refused by the file system or the kernel, not for want of the folder.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = errnoText(errno);
            return {};
        }
    }
    std::string name = folder + "/vandrelle-XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        error = errnoText(errno);
        return {};
    }
    if (::unlink(name.c_str()) != 0) {
        error = errnoText(errno);
        return {};
    }
    return fd;
}

} // namespace vandrelle::images
