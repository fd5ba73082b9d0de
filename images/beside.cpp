// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "beside.h"

#include "container.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vandrelle::images {

namespace {

// openat2 with RESOLVE_BENEATH does the whole walk in the kernel, links
// included. Without it (kernels before 5.6, or a sandbox that filters the
// call) only a plain file name is taken, and not a link.
int resolveBeneath(int folder, const std::string& name, std::string& error) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return fd;
    if (errno == EXDEV) {
        error = "it lies outside the image's folder; only files beside the image, or in folders "
                "below it, are opened";
        return -1;
    }
    if (errno == ELOOP) {
        error = "its symbolic links loop or lead through /proc";
        return -1;
    }
    if (errno != ENOSYS && errno != EPERM) {
        error = errnoText(errno);
        return -1;
    }
    if (name.find('/') != std::string::npos) {
        error = "only a plain file name beside the image is opened on this system";
        return -1;
    }
    fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        ::close(fd);
        error = "it is a symbolic link, which is not followed on this system";
        return -1;
    }
    return fd;
}

// Tools that record absolute names (libvirt, VMware) mostly record the very
// folder the image lies in: such a name is taken as the part after it.
// Anything else absolute stays as it is, to be refused.
std::string insideFolder(int folder, std::string_view name) {
    if (!name.starts_with('/'))
        return std::string(name);
    std::array<char, 4096> target{};
    const ssize_t n = ::readlink(descriptorPath(folder).c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
        return std::string(name);
    std::string prefix(target.data(), static_cast<std::size_t>(n));
    if (prefix.back() != '/')
        prefix += '/';
    if (name.size() > prefix.size() && name.starts_with(prefix))
        return std::string(name.substr(prefix.size()));
    return std::string(name);
}

} // namespace

bool presentBeside(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string nameBeside(std::string_view referrer, std::string_view name) {
    const auto slash = referrer.rfind('/');
    if (name.starts_with('/') || slash == std::string_view::npos)
        return std::string(name);
    return std::string(referrer.substr(0, slash + 1)) + std::string(name);
}

bool ChainGuard::enter(int fd, std::string& error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errnoText(errno);
        return false;
    }
    if (seen_.size() >= kMaxDepth) {
        error = "its chain of parent images is more than " + std::to_string(kMaxDepth) + " deep";
        return false;
    }
    if (!seen_.insert({st.st_dev, st.st_ino}).second) {
        error = "its chain of parent images loops back to an image already in it";
        return false;
    }
    return true;
}

bool openParent(int folder, std::string_view referrer, std::string_view name, std::string_view role,
                std::span<const Format> accepted, ChainGuard& guard, ParentImage& parent,
                std::string& error) {
    const std::string what = "its " + std::string(role) + " '" + std::string(name) + "'";
    parent.name = nameBeside(referrer, name);
    std::string why;
    FileEnds ends;
    if (!openBeside(folder, parent.name, parent.file, why) ||
        !guard.enter(parent.file.fd.get(), why) ||
        !readEnds(parent.file.fd.get(), parent.file.size, ends, why)) {
        error = what + " cannot be opened: " + why;
        return false;
    }
    // Told as a SOURCE is, but a parent of 1,024 bytes is a small disk, not
    // sectors 62 and 63.
    parent.format = detectDiskFormat(ends.head, ends.tail);
    if (std::ranges::find(accepted, parent.format) == accepted.end()) {
        error = what + " is " + std::string(formatWords(parent.format)) + "; only ";
        for (std::size_t i = 0; i < accepted.size(); ++i) {
            error += i == 0 ? "" : i + 1 == accepted.size() ? " or " : ", ";
            error += formatName(accepted[i]);
        }
        error += " can be a " + std::string(role) + " here";
        return false;
    }
    why = parent.format == Format::Raw ? doubtAboutRaw(secondOpinion, ends.head)
                                       : containerProblem(parent.format, ends.head, ends.tail);
    if (!why.empty()) {
        error = what + ": " + why;
        return false;
    }
    return true;
}

bool roomForDescriptors(std::size_t count, std::string_view what, std::string& error) {
    constexpr rlim_t kSpare = 64; // for everything else the program holds open
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true;
    const rlim_t needed = static_cast<rlim_t>(count) + kSpare;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed)
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
        error = "its " + std::string(what) + " need " + std::to_string(needed) +
                " open files, more than this process may have (ulimit -Hn " +
                std::to_string(limit.rlim_max) + ")";
        return false;
    }
    limit.rlim_cur = needed;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
    return true;
}

std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

UniqueFd openFolderBeside(int folder, std::string_view name, std::string& error) {
    const std::string inside = insideFolder(folder, name);
    const auto slash = inside.rfind('/');
    if (slash == std::string::npos) {
        UniqueFd same(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        if (!same)
            error = errnoText(errno);
        return same;
    }
    UniqueFd fd(resolveBeneath(folder, inside.substr(0, slash), error));
    struct stat st {};
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        error = "its folder is not a directory";
        fd.reset();
    }
    return fd;
}

bool openBeside(int folder, std::string_view name, BesideFile& file, std::string& error) {
    // The one image that has no folder is one taken out of an archive.
    if (folder < 0) {
        error = "an image taken out of an archive is read alone, and the files it names are not "
                "looked for (take them out of the archive with it, and name it there)";
        return false;
    }
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        error = "the name is empty or not a file name";
        return false;
    }
    const UniqueFd path(resolveBeneath(folder, insideFolder(folder, name), error));
    if (!path)
        return false;
    struct stat st {};
    if (::fstat(path.get(), &st) != 0) {
        error = errnoText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
        return false;
    }
    UniqueFd fd = openReadOnly(descriptorPath(path.get()));
    if (!fd) {
        error = errnoText(errno);
        return false;
    }
    file.fd = std::move(fd);
    file.size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

} // namespace vandrelle::images
