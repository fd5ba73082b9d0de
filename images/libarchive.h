// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// libarchive, loaded on first use, as the compressed streams and the
// archives read it: never by a file's name, always through our own
// descriptor, and with only the one decompressor a signature names, whose
// stream is held to the memory bound of streambound.h.

#include "library.h"
#include "streambound.h"

#include "sectors/format.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace vandrelle::images {

// The functions the streams and the archives call: each its member, then its
// name in the library.
#define VANDRELLE_ARCHIVE_FUNCTIONS(F)                                                             \
    F(readNew, archive_read_new)                                                                   \
    F(readFree, archive_read_free)                                                                 \
    F(appendFilter, archive_read_append_filter)                                                    \
    F(filterCompress, archive_read_support_filter_compress)                                        \
    F(formatRaw, archive_read_support_format_raw)                                                  \
    F(formatTar, archive_read_support_format_tar)                                                  \
    F(formatZip, archive_read_support_format_zip_seekable)                                         \
    F(format7zip, archive_read_support_format_7zip)                                                \
    F(formatRar, archive_read_support_format_rar)                                                  \
    F(formatRar5, archive_read_support_format_rar5)                                                \
    F(setRead, archive_read_set_read_callback)                                                     \
    F(setSeek, archive_read_set_seek_callback)                                                     \
    F(setSkip, archive_read_set_skip_callback)                                                     \
    F(setData, archive_read_set_callback_data)                                                     \
    F(open, archive_read_open1)                                                                    \
    F(filterCount, archive_filter_count)                                                           \
    F(format, archive_format)                                                                      \
    F(hasEncrypted, archive_read_has_encrypted_entries)                                            \
    F(nextHeader, archive_read_next_header)                                                        \
    F(readData, archive_read_data)                                                                 \
    F(errorString, archive_error_string)                                                           \
    F(pathnameUtf8, archive_entry_pathname_utf8)                                                   \
    F(pathname, archive_entry_pathname)                                                            \
    F(filetype, archive_entry_filetype)                                                            \
    F(hardlink, archive_entry_hardlink)                                                            \
    F(size, archive_entry_size)                                                                    \
    F(sizeIsSet, archive_entry_size_is_set)                                                        \
    F(isEncrypted, archive_entry_is_encrypted)

struct Archive {
    VANDRELLE_LIBRARY_FUNCTIONS(VANDRELLE_ARCHIVE_FUNCTIONS)
};

// The functions, bound once per run, or null with why in `error`.
[[nodiscard]] const Archive* archiveApi(std::string& error);

// Where libarchive reads from: the SOURCE's descriptor, or the entry of
// another archive that is being read.
class ArchiveInput {
public:
    virtual ~ArchiveInput() = default;
    // The next block of bytes: its size, 0 at the end, -1 on a failure that
    // `error` says.
    virtual la_ssize_t read(const void** block) = 0;
    // Whether seek() and skip() work (a file's descriptor: they do).
    [[nodiscard]] virtual bool seekable() const { return false; }
    virtual la_int64_t seek(la_int64_t offset, int whence) {
        (void)offset, (void)whence;
        return ARCHIVE_FATAL;
    }
    virtual la_int64_t skip(la_int64_t request) {
        (void)request;
        return 0;
    }

    std::string error;            // why the input ended early, if it did
    bool atEnd = false;           // all of it was handed over
    std::uint64_t handedOver = 0; // bytes handed over so far
    // Set where the bytes are a compressed stream that libarchive decompresses.
    std::optional<StreamBound> bound;

protected:
    // How many of `bytes`, the next ones read, go on to libarchive: all but
    // those from a header that asks for more than the bound (read again next
    // time, and refused then); -1 when none may, `error` saying why.
    [[nodiscard]] la_ssize_t passable(std::span<const std::uint8_t> bytes);
};

// A file read through pread on its descriptor, never by name; no more of it
// than `limit` bytes are handed over (`overLimit` then says why not).
// `watch`, when set, is told the offset reached after each block; false
// from it ends the input as cancelled.
class FileInput final : public ArchiveInput {
public:
    FileInput(int fd, std::uint64_t size, std::uint64_t limit = UINT64_MAX,
              std::string overLimit = {})
        : fd_(fd), size_(size), limit_(limit), overLimit_(std::move(overLimit)) {}
    la_ssize_t read(const void** block) override;
    [[nodiscard]] bool seekable() const override { return true; }
    la_int64_t seek(la_int64_t offset, int whence) override;
    la_int64_t skip(la_int64_t request) override;
    [[nodiscard]] std::uint64_t offset() const { return offset_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

    std::function<bool(std::uint64_t offset)> watch;

private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t limit_;
    std::string overLimit_;
    std::uint64_t offset_ = 0;
    std::array<std::uint8_t, 64 * 1024> buffer_{};
};

// A handle of libarchive's for reading, freed with it.
class ArchiveReader {
public:
    explicit ArchiveReader(const Archive& a) : api(a), handle(a.readNew()) {}
    ~ArchiveReader() {
        if (handle)
            api.readFree(handle);
    }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the handle, its formats and filter already chosen, on `input`.
    [[nodiscard]] bool open(ArchiveInput& input);
    // libarchive's words for its last failure.
    [[nodiscard]] std::string libraryError() const;

    const Archive& api;
    struct archive* handle;
};

// libarchive's words for the last failure of `a`, as one line.
[[nodiscard]] std::string libraryError(const Archive& api, struct archive* a);

// Chooses the one decompressor `format` (a compressed raw image's) names,
// applied once: appended, it skips libarchive's bidding, which would stack
// a filter on every stream that decompresses to another (a gzip of a gzip
// of ... takes minutes). False when this libarchive has none of its own.
[[nodiscard]] bool useFilter(const Archive& api, Format format, struct archive* a);

// After the first header: how many decompressors libarchive stacked, which
// is more than one only where compress was left to bid.
[[nodiscard]] bool oneFilterLayer(const Archive& api, struct archive* a);

// Up to `out.size()` bytes of the current entry's data; fewer only at its
// end. The count, or -1 with libarchive's failure.
[[nodiscard]] la_ssize_t readEntryData(const Archive& api, struct archive* a,
                                       std::span<std::uint8_t> out);

} // namespace vandrelle::images
