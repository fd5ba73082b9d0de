// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "libarchive.h"

#include "library.h"

#include "sectors/disk.h"

#include <algorithm>
#include <cstdio>

namespace vandrelle::images {

const Archive* archiveApi(std::string& error) {
    static const LoadedApi<Archive> loaded = loadApi<Archive>(
        VANDRELLE_LIBARCHIVE, "libarchive13", [](const SharedLibrary& l, Archive& a, auto& e) {
            return l.bind(a.readNew, "archive_read_new", e) &&
                   l.bind(a.readFree, "archive_read_free", e) &&
                   l.bind(a.appendFilter, "archive_read_append_filter", e) &&
                   l.bind(a.filterCompress, "archive_read_support_filter_compress", e) &&
                   l.bind(a.formatRaw, "archive_read_support_format_raw", e) &&
                   l.bind(a.formatTar, "archive_read_support_format_tar", e) &&
                   l.bind(a.formatZip, "archive_read_support_format_zip_seekable", e) &&
                   l.bind(a.format7zip, "archive_read_support_format_7zip", e) &&
                   l.bind(a.formatRar, "archive_read_support_format_rar", e) &&
                   l.bind(a.formatRar5, "archive_read_support_format_rar5", e) &&
                   l.bind(a.setRead, "archive_read_set_read_callback", e) &&
                   l.bind(a.setSeek, "archive_read_set_seek_callback", e) &&
                   l.bind(a.setSkip, "archive_read_set_skip_callback", e) &&
                   l.bind(a.setData, "archive_read_set_callback_data", e) &&
                   l.bind(a.open, "archive_read_open1", e) &&
                   l.bind(a.filterCount, "archive_filter_count", e) &&
                   l.bind(a.format, "archive_format", e) &&
                   l.bind(a.hasEncrypted, "archive_read_has_encrypted_entries", e) &&
                   l.bind(a.nextHeader, "archive_read_next_header", e) &&
                   l.bind(a.readData, "archive_read_data", e) &&
                   l.bind(a.errorString, "archive_error_string", e) &&
                   l.bind(a.pathnameUtf8, "archive_entry_pathname_utf8", e) &&
                   l.bind(a.pathname, "archive_entry_pathname", e) &&
                   l.bind(a.filetype, "archive_entry_filetype", e) &&
                   l.bind(a.hardlink, "archive_entry_hardlink", e) &&
                   l.bind(a.size, "archive_entry_size", e) &&
                   l.bind(a.sizeIsSet, "archive_entry_size_is_set", e) &&
                   l.bind(a.isEncrypted, "archive_entry_is_encrypted", e);
        });
    return loaded.get(error);
}

la_ssize_t ArchiveInput::passable(std::span<const std::uint8_t> bytes) {
    const std::size_t passed = bound ? bound->pass(bytes) : bytes.size();
    if (passed == 0 && !bytes.empty()) {
        error = bound->refusal();
        return -1;
    }
    handedOver += passed;
    return static_cast<la_ssize_t>(passed);
}

la_ssize_t FileInput::read(const void** block) {
    const std::uint64_t end = std::min(size_, limit_);
    if (offset_ >= end) {
        if (end < size_ && error.empty())
            error = overLimit_;
        atEnd = offset_ >= size_;
        return 0;
    }
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - offset_, buffer_.size()));
    if (readFully(fd_, offset_, std::span(buffer_).first(n), error) != ReadStatus::Ok) {
        if (error.empty())
            error = "the file shrank while it was read";
        return -1;
    }
    const la_ssize_t passed = passable(std::span(buffer_).first(n));
    if (passed < 0)
        return -1;
    offset_ += static_cast<std::uint64_t>(passed);
    if (watch && !watch(offset_)) {
        error = "cancelled";
        return -1;
    }
    *block = buffer_.data();
    return passed;
}

la_int64_t FileInput::seek(la_int64_t offset, int whence) {
    const auto base = whence == SEEK_SET   ? la_int64_t{0}
                      : whence == SEEK_CUR ? static_cast<la_int64_t>(offset_)
                                           : static_cast<la_int64_t>(size_);
    if (offset < -base)
        return ARCHIVE_FATAL;
    offset_ = static_cast<std::uint64_t>(base + offset);
    atEnd = false;
    return static_cast<la_int64_t>(offset_);
}

la_int64_t FileInput::skip(la_int64_t request) {
    if (request <= 0 || offset_ >= size_)
        return 0;
    const std::uint64_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(request), size_ - offset_);
    offset_ += n;
    return static_cast<la_int64_t>(n);
}

namespace {

ArchiveInput& inputOf(void* data) {
    return *static_cast<ArchiveInput*>(data);
}

la_ssize_t readCallback(struct archive*, void* data, const void** block) {
    return inputOf(data).read(block);
}

la_int64_t seekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
    return inputOf(data).seek(offset, whence);
}

la_int64_t skipCallback(struct archive*, void* data, la_int64_t request) {
    return inputOf(data).skip(request);
}

// libarchive's code for the one filter a format names. compress (.Z) has
// none here: appended, it crashes this libarchive (3.6.2).
int filterCode(Format format) {
    switch (format) {
    case Format::RawGz:
        return ARCHIVE_FILTER_GZIP;
    case Format::RawXz:
        return ARCHIVE_FILTER_XZ;
    case Format::RawZst:
        return ARCHIVE_FILTER_ZSTD;
    case Format::RawBz2:
        return ARCHIVE_FILTER_BZIP2;
    case Format::RawLz4:
        return ARCHIVE_FILTER_LZ4;
    case Format::RawLz:
        return ARCHIVE_FILTER_LZIP;
    case Format::RawLzma:
        return ARCHIVE_FILTER_LZMA;
    default:
        return ARCHIVE_FILTER_NONE;
    }
}

} // namespace

bool ArchiveReader::open(ArchiveInput& input) {
    if (api.setRead(handle, readCallback) != ARCHIVE_OK ||
        api.setData(handle, &input) != ARCHIVE_OK)
        return false;
    if (input.seekable() && (api.setSeek(handle, seekCallback) != ARCHIVE_OK ||
                             api.setSkip(handle, skipCallback) != ARCHIVE_OK))
        return false;
    return api.open(handle) == ARCHIVE_OK;
}

std::string ArchiveReader::libraryError() const {
    return images::libraryError(api, handle);
}

std::string libraryError(const Archive& api, struct archive* a) {
    const char* text = api.errorString(a);
    std::string said = text ? text : "no reason given";
    // Some of its messages end in a newline, which would end ours.
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    return said;
}

// compress alone must bid; oneFilterLayer() then shows what it stacked.
// ARCHIVE_WARN means libarchive would run an outside program instead: what
// a file holds never runs one.
bool useFilter(const Archive& api, Format format, struct archive* a) {
    const int code = filterCode(format);
    if (code != ARCHIVE_FILTER_NONE)
        return api.appendFilter(a, code) == ARCHIVE_OK;
    return format == Format::RawZ && api.filterCompress(a) == ARCHIVE_OK;
}

bool oneFilterLayer(const Archive& api, struct archive* a) {
    // The decompressor and libarchive's own end of the chain, "none".
    return api.filterCount(a) <= 2;
}

la_ssize_t readEntryData(const Archive& api, struct archive* a, std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        const la_ssize_t n = api.readData(a, out.data() + got, out.size() - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<la_ssize_t>(got);
}

} // namespace vandrelle::images
