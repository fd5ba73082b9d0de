// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "libarchive.h"

#include "library.h"

#include "sectors/disk.h"

#include <algorithm>
#include <cstdio>

namespace vandrelle::images {

// Feeds bytes to libarchive through callbacks and reads its results back. ArchiveReader::open
// hands libarchive an ArchiveInput as callback data; libarchive then pulls blocks through read(),
// which for a file takes them from a descriptor, within a size limit and any stream bound.
// Failures have two sources: the input keeps its own reason in `error`, while libraryError gives
// libarchive's. Formats and the filter must be chosen on the handle before it is opened.
const Archive* archiveApi(std::string& error) {
    static const LoadedApi<Archive> loaded = loadApi<Archive>(VANDRELLE_LIBARCHIVE, "libarchive13");
    return loaded.get(error);
}

// Without a bound everything passes, so a count of 0 from a non-empty block means that `bound` is
// set and has refused. An empty block gives 0, not -1.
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
        // Stopping at the limit is an error, stopping at the file's end is not: with size 100 and
        // limit 60, the read at offset 60 returns 0 with overLimit_ in `error` and atEnd false.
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
    // Moves on by what was passed, not by what was read, so bytes the bound held back are read
    // from the file again next time.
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
    // Refuses a position before the start: from the end of a 1000-byte file, -1000 gives 0 and
    // -1001 fails. A position past the end is accepted, and the next read() returns 0.
    if (offset < -base)
        return ARCHIVE_FATAL;
    offset_ = static_cast<std::uint64_t>(base + offset);
    atEnd = false;
    return static_cast<la_int64_t>(offset_);
}

// Clamped to size_, not to limit_: a skip beyond the limit succeeds, and the next read() reports
// it.
la_int64_t FileInput::skip(la_int64_t request) {
    if (request <= 0 || offset_ >= size_)
        return 0;
    const std::uint64_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(request), size_ - offset_);
    offset_ += n;
    return static_cast<la_int64_t>(n);
}

namespace {

// `data` must have been stored as an ArchiveInput pointer, as open() does, because the cast from
// void cannot adjust a derived one.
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

// libarchive keeps the address of `input`, so it must outlive every later read through the handle.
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

// Repeats the call until `out` is full or the entry ends. A failure loses the count, even when
// some bytes were already written.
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
