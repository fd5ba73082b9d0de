// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A disk as a run of bytes, read through one descriptor that is opened once,
// read-only, and checked for its kind on that same descriptor: whatever is
// renamed into place afterwards, every read comes from the file that was opened.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vandrelle {

// Owns a file descriptor and closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] explicit operator bool() const { return fd_ >= 0; }
    [[nodiscard]] int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// The system's text for an errno value ("No such file or directory").
[[nodiscard]] inline std::string errnoText(int err) {
    return std::generic_category().message(err);
}

// Said of a FIFO, a terminal or anything else that is no disk.
inline constexpr std::string_view kNotADisk = "not a regular file or block device";

// Opens `path` read-only, never as a controlling terminal, and without waiting
// for a writer should a FIFO stand there. Returns an invalid descriptor and
// leaves errno set on failure.
[[nodiscard]] UniqueFd openReadOnly(const std::string& path);

// What a read of a run of bytes came to.
enum class ReadStatus {
    Ok,
    End,   // the disk ends before the bytes asked for
    Error, // the reason is in `error`
};

class LinearDisk {
public:
    virtual ~LinearDisk() = default;
    // Fills all of `out` from byte `offset` of the disk.
    [[nodiscard]] virtual ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                            std::string& error) = 0;
    // The disk's size in bytes, as far as it is known.
    [[nodiscard]] virtual std::uint64_t size() const = 0;
};

// A read's status as success: End fails with `whenShort` as the reason, Error with the
// reason the reader gave.
[[nodiscard]] inline bool readSucceeded(ReadStatus status, std::string_view whenShort,
                                        std::string& error) {
    if (status == ReadStatus::End)
        error = whenShort;
    return status == ReadStatus::Ok;
}

// Fills all of `out` from byte `offset` of the file open on `fd`.
[[nodiscard]] ReadStatus readFully(int fd, std::uint64_t offset, std::span<std::uint8_t> out,
                                   std::string& error);

// A raw image file or a block device, through its descriptor.
class FdDisk final : public LinearDisk {
public:
    FdDisk(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override;
    [[nodiscard]] std::uint64_t size() const override { return size_; }

private:
    UniqueFd fd_;
    std::uint64_t size_;
};

// Bytes already in memory: the decompressed start of an image, or a test's.
class MemoryDisk final : public LinearDisk {
public:
    explicit MemoryDisk(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override;
    [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Fills `out` from byte `offset` of `parent` as a child image reads through
// it: zeros past the parent's end (a child may be larger than its parent, as
// qemu and VirtualBox read it), and zeros throughout when there is no parent.
[[nodiscard]] ReadStatus readThrough(LinearDisk* parent, std::uint64_t offset,
                                     std::span<std::uint8_t> out, std::string& error);

// A descriptor opened and checked: a regular file or a block device, and its size.
struct OpenedFile {
    UniqueFd fd;
    bool blockDevice = false;
    std::uint64_t size = 0;
    int openErrno = 0; // when the open itself failed: why (EACCES for a disk kept from us)
};

// The disk read through an opened file's descriptor, which it takes from `file`.
[[nodiscard]] inline std::unique_ptr<LinearDisk> fdDisk(OpenedFile& file) {
    return std::make_unique<FdDisk>(std::move(file.fd), file.size);
}

// Opens `path` once and checks its kind on the descriptor. On failure `error`
// says why: the system's reason, "is a directory", or kNotADisk.
[[nodiscard]] bool openDiskFile(const std::string& path, OpenedFile& file, std::string& error);

// Checks the kind of a descriptor opened elsewhere and takes it into `file`,
// as openDiskFile does for its own.
[[nodiscard]] bool adoptDiskFile(UniqueFd fd, OpenedFile& file, std::string& error);

// Another way to a block device that this user may not open: a system service
// opens it read-only for us, once someone with the right to allow it has.
// Fills `fd`, or says why not in `reason` (text from outside, not escaped).
using DeviceOpener = bool (*)(const std::string& device, UniqueFd& fd, std::string& reason);

// openDiskFile, and when a block device's open is refused (EACCES, EPERM) the
// `opener`, if the caller has one: without it a refused open stays refused. A
// failure's `error` then gives both reasons in one line.
[[nodiscard]] bool openDiskDevice(const std::string& path, OpenedFile& file, std::string& error,
                                  DeviceOpener opener);

// The failure text for a refused open: the system's reason, then the opener's
// when there is one (`openerReason` empty: none was asked).
[[nodiscard]] std::string refusedOpenText(int err, std::string_view openerReason);

} // namespace vandrelle
