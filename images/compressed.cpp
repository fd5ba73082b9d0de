// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Raw disk images compressed with gzip, xz, zstd or bzip2, through
// libarchive's raw format. Only the start of the image is decompressed: as
// far as sector 63, and no further.

#include "library.h"
#include "readers.h"

#include "sectors/backends.h"

#include <archive.h>

#include <array>
#include <vector>

namespace vandrelle::images {

namespace {

struct Archive {
    decltype(&archive_read_new) readNew;
    decltype(&archive_read_free) readFree;
    decltype(&archive_read_support_filter_gzip) filterGzip;
    decltype(&archive_read_support_filter_xz) filterXz;
    decltype(&archive_read_support_filter_zstd) filterZstd;
    decltype(&archive_read_support_filter_bzip2) filterBzip2;
    decltype(&archive_read_support_format_raw) formatRaw;
    decltype(&archive_read_open) open;
    decltype(&archive_read_next_header) nextHeader;
    decltype(&archive_read_data) readData;
    decltype(&archive_error_string) errorString;
};

const Archive* archive(std::string& error) {
    static const LoadedApi<Archive> loaded = loadApi<Archive>(
        VANDRELLE_LIBARCHIVE, "libarchive13", [](const SharedLibrary& l, Archive& a, auto& e) {
            return l.bind(a.readNew, "archive_read_new", e) &&
                   l.bind(a.readFree, "archive_read_free", e) &&
                   l.bind(a.filterGzip, "archive_read_support_filter_gzip", e) &&
                   l.bind(a.filterXz, "archive_read_support_filter_xz", e) &&
                   l.bind(a.filterZstd, "archive_read_support_filter_zstd", e) &&
                   l.bind(a.filterBzip2, "archive_read_support_filter_bzip2", e) &&
                   l.bind(a.formatRaw, "archive_read_support_format_raw", e) &&
                   l.bind(a.open, "archive_read_open", e) &&
                   l.bind(a.nextHeader, "archive_read_next_header", e) &&
                   l.bind(a.readData, "archive_read_data", e) &&
                   l.bind(a.errorString, "archive_error_string", e);
        });
    return loaded.get(error);
}

// Decompressed, sector 63 ends here.
constexpr std::size_t kWanted = kMinimumImageSize;

// However the stream is made, 32 KiB of disk never take this much of it: a
// stream that has given less by then is not read further (no bomb of empty
// blocks keeps us busy).
constexpr std::uint64_t kMaxCompressedBytes = 64 * 1024 * 1024;

// libarchive reads the SOURCE through pread on its descriptor, never by name.
struct Input {
    int fd;
    std::uint64_t size;
    std::uint64_t offset = 0;
    std::string error; // why the input ended early, if it did
    std::array<std::uint8_t, 64 * 1024> buffer{};
};

la_ssize_t readInput(struct archive*, void* data, const void** block) {
    auto* in = static_cast<Input*>(data);
    const std::uint64_t end = std::min(in->size, kMaxCompressedBytes);
    if (in->offset >= end) {
        if (end < in->size)
            in->error = "it gives no sector 63 in its first 64 MiB";
        return 0;
    }
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - in->offset, in->buffer.size()));
    if (readFully(in->fd, in->offset, std::span(in->buffer).first(n), in->error) !=
        ReadStatus::Ok) {
        if (in->error.empty())
            in->error = "the file shrank while it was read";
        return -1;
    }
    in->offset += n;
    *block = in->buffer.data();
    return static_cast<la_ssize_t>(n);
}

struct ArchiveReader {
    const Archive& api;
    struct archive* handle;
    explicit ArchiveReader(const Archive& a) : api(a), handle(a.readNew()) {}
    ~ArchiveReader() {
        if (handle)
            api.readFree(handle);
    }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Why decompressing stopped: the input's own reason first.
    [[nodiscard]] std::string reason(const Input& input) const {
        if (!input.error.empty())
            return input.error;
        const char* text = api.errorString(handle);
        return "cannot decompress it (damaged?): " + std::string(text ? text : "no reason given");
    }
};

int filterFor(const Archive& api, Format format, struct archive* a) {
    switch (format) {
    case Format::RawGz:
        return api.filterGzip(a);
    case Format::RawXz:
        return api.filterXz(a);
    case Format::RawZst:
        return api.filterZstd(a);
    case Format::RawBz2:
        return api.filterBzip2(a);
    default:
        return ARCHIVE_FATAL;
    }
}

} // namespace

std::unique_ptr<LinearDisk> openCompressed(Format format, ContainerFile& source,
                                           std::string& error) {
    const Archive* api = archive(error);
    if (api == nullptr)
        return nullptr;
    ArchiveReader reader(*api);
    if (reader.handle == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    // Only the one filter the signature named. ARCHIVE_WARN means libarchive
    // would run an outside program instead: what a file holds never runs one.
    if (filterFor(*api, format, reader.handle) != ARCHIVE_OK ||
        api->formatRaw(reader.handle) != ARCHIVE_OK) {
        error =
            "this libarchive cannot decompress " + std::string(formatName(format)) + " by itself";
        return nullptr;
    }
    Input input{source.fd.get(), source.size, 0, {}, {}};
    archive_entry* entry = nullptr;
    if (api->open(reader.handle, &input, nullptr, readInput, nullptr) != ARCHIVE_OK ||
        api->nextHeader(reader.handle, &entry) != ARCHIVE_OK) {
        error = reader.reason(input);
        return nullptr;
    }
    std::vector<std::uint8_t> start(kWanted);
    std::size_t got = 0;
    while (got < start.size()) {
        const la_ssize_t n = api->readData(reader.handle, start.data() + got, start.size() - got);
        if (n < 0) {
            error = reader.reason(input);
            return nullptr;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < start.size() && !input.error.empty()) {
        error = input.error;
        return nullptr;
    }
    start.resize(got);
    const Format inside = detectFormat(start, {}, 0);
    if (inside != Format::Raw) {
        error = "it holds a " + std::string(formatName(inside)) +
                " image, not a raw one: decompress it first";
        return nullptr;
    }
    return std::make_unique<MemoryDisk>(std::move(start));
}

} // namespace vandrelle::images
