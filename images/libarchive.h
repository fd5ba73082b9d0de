// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// libarchive, loaded on first use, as the compressed streams and the
// archives read it: never by a file's name, always through our own
// descriptor, and with only the one decompressor a signature names, whose
// stream is held to the memory bound of streambound.h.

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

struct Archive {
    decltype(&archive_read_new) readNew;
    decltype(&archive_read_free) readFree;
    decltype(&archive_read_append_filter) appendFilter;
    decltype(&archive_read_support_filter_compress) filterCompress;
    decltype(&archive_read_support_format_raw) formatRaw;
    decltype(&archive_read_support_format_tar) formatTar;
    decltype(&archive_read_support_format_zip_seekable) formatZip;
    decltype(&archive_read_support_format_7zip) format7zip;
    decltype(&archive_read_support_format_rar) formatRar;
    decltype(&archive_read_support_format_rar5) formatRar5;
    decltype(&archive_read_set_read_callback) setRead;
    decltype(&archive_read_set_seek_callback) setSeek;
    decltype(&archive_read_set_skip_callback) setSkip;
    decltype(&archive_read_set_callback_data) setData;
    decltype(&archive_read_open1) open;
    decltype(&archive_filter_count) filterCount;
    decltype(&archive_format) format;
    decltype(&archive_read_has_encrypted_entries) hasEncrypted;
    decltype(&archive_read_next_header) nextHeader;
    decltype(&archive_read_data) readData;
    decltype(&archive_error_string) errorString;
    decltype(&archive_entry_pathname_utf8) pathnameUtf8;
    decltype(&archive_entry_pathname) pathname;
    decltype(&archive_entry_filetype) filetype;
    decltype(&archive_entry_hardlink) hardlink;
    decltype(&archive_entry_size) size;
    decltype(&archive_entry_size_is_set) sizeIsSet;
    decltype(&archive_entry_is_encrypted) isEncrypted;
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
