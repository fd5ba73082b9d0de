// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "disk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

// Hands the descriptor to the caller, who has to close it from then on. The -1 left behind makes
// this object's later reset or destruction close nothing.
int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// Closes the descriptor held so far, if there is one, and becomes the owner of `fd`. With the
// default of -1 it only closes and leaves the object empty.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

UniqueFd openReadOnly(const std::string& path) {
    int fd;
    // A signal can interrupt the open before it completes, so that one error is retried. Any other
    // leaves the loop with errno still set, which openDiskFile reads next.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

// One pread may deliver less than was asked, so the loop continues where the last one stopped: if
// 200 of 512 bytes arrive, the next call asks for 312 at offset + 200. The position is passed with
// each call, so the descriptor's own file position is neither used nor moved.
ReadStatus readFully(int fd, std::uint64_t offset, std::span<std::uint8_t> out,
                     std::string& error) {
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errnoText(errno);
            return ReadStatus::Error;
        }
        // Zero bytes means the end was reached. The front of `out` may already be filled by then,
        // and `error` is left as it was.
        if (n == 0)
            return ReadStatus::End;
        got += static_cast<std::size_t>(n);
    }
    return ReadStatus::Ok;
}

namespace {

// Works after a refused open because stat needs no read permission on the device itself. It
// follows symbolic links, so a link to a block device counts, and a path that cannot be examined
// does not.
bool isBlockDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

} // namespace

ReadStatus FdDisk::readAt(std::uint64_t offset, std::span<std::uint8_t> out, std::string& error) {
    return readFully(fd_.get(), offset, out, error);
}

ReadStatus MemoryDisk::readAt(std::uint64_t offset, std::span<std::uint8_t> out, std::string&) {
    // The first test keeps the unsigned subtraction in the second from wrapping round. With 1000
    // bytes held, a read of 512 at 600 finds only 400 left and gives End with nothing copied.
    if (offset > bytes_.size() || bytes_.size() - offset < out.size())
        return ReadStatus::End;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return ReadStatus::Ok;
}

ReadStatus readThrough(LinearDisk* parent, std::uint64_t offset, std::span<std::uint8_t> out,
                       std::string& error) {
    // The part of `out` that the parent can supply. For a parent of 1000 bytes and a read of 512
    // at 800, that is 200 bytes, and the other 312 become zeros.
    std::size_t held = 0;
    if (parent != nullptr && offset < parent->size())
        held =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), parent->size() - offset));
    if (held > 0) {
        const ReadStatus status = parent->readAt(offset, out.first(held), error);
        // The request was already cut to the parent's stated size, so End here means the size and
        // the contents disagree. It is turned into an Error, so callers never get End from this
        // function.
        if (status == ReadStatus::End)
            error = "it ends before the size it gives";
        if (status != ReadStatus::Ok)
            return ReadStatus::Error;
    }
    std::ranges::fill(out.subspan(held), std::uint8_t{0});
    return ReadStatus::Ok;
}

bool openDiskFile(const std::string& path, OpenedFile& file, std::string& error) {
    UniqueFd fd = openReadOnly(path);
    if (!fd) {
        // Recorded only when the open itself fails; openDiskDevice relies on this to tell a
        // refused open from a descriptor of the wrong kind.
        file.openErrno = errno;
        error = errnoText(errno);
        return false;
    }
    return adoptDiskFile(std::move(fd), file, error);
}

// `fd` is owned by value, so each early return closes it. `file.fd` is replaced only once every
// check has passed.
bool adoptDiskFile(UniqueFd fd, OpenedFile& file, std::string& error) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = errnoText(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        error = std::string(kNotADisk);
        return false;
    }
    file.blockDevice = S_ISBLK(st.st_mode);
    file.size = static_cast<std::uint64_t>(st.st_size);
    // For a block device st_size does not give the capacity, so the kernel is asked for it. If
    // that fails the size is 0, meaning unknown, and the device is still accepted.
    if (file.blockDevice) {
        std::uint64_t bytes = 0;
        file.size = ::ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
    }
    file.fd = std::move(fd);
    return true;
}

std::string refusedOpenText(int err, std::string_view openerReason) {
    // The system's reason goes mid-sentence: "permission denied".
    std::string why = errnoText(err);
    // tolower is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char first.
    if (!why.empty())
        why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    std::string text = "cannot read the hidden sectors: " + why;
    if (::geteuid() == 0)
        text += " even for root (a container or sandbox can keep disks out of reach)";
    if (!openerReason.empty()) {
        text += ", and ";
        text += openerReason;
    }
    return text;
}

bool openDiskDevice(const std::string& path, OpenedFile& file, std::string& error,
                    DeviceOpener opener) {
    if (openDiskFile(path, file, error))
        return true;
    // For a `file` passed in fresh this is 0 when the open worked but the kind check failed, so
    // that failure returns here with the error openDiskFile already wrote.
    const int err = file.openErrno;
    if (err != EACCES && err != EPERM)
        return false;
    // Only a block device is anything a disk service could open for us.
    if (opener == nullptr || !isBlockDevice(path)) {
        error = refusedOpenText(err, {});
        return false;
    }
    UniqueFd fd;
    std::string reason;
    if (!opener(path, fd, reason)) {
        error = refusedOpenText(err, reason);
        return false;
    }
    // Collects the kind check's reason separately, because the final message has to start with the
    // original refusal.
    std::string kind;
    if (!adoptDiskFile(std::move(fd), file, kind)) {
        error = refusedOpenText(err, "the descriptor given in its place is no disk (" + kind + ")");
        return false;
    }
    // Clears the refusal left by the first attempt, now that `file` holds a usable descriptor.
    file.openErrno = 0;
    return true;
}

} // namespace vandrelle
