// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Raw disk images compressed with gzip, xz, zstd, bzip2, lz4, lzip, lzma or
// compress, through libarchive's raw format. Only the start of the image is
// decompressed: as far as sector 63 and the bytes that tell what it holds,
// and no further.

#include "container.h"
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
    decltype(&archive_read_append_filter) appendFilter;
    decltype(&archive_read_support_filter_compress) filterCompress;
    decltype(&archive_read_support_format_raw) formatRaw;
    decltype(&archive_read_open) open;
    decltype(&archive_filter_count) filterCount;
    decltype(&archive_read_next_header) nextHeader;
    decltype(&archive_read_data) readData;
    decltype(&archive_error_string) errorString;
};

const Archive* archive(std::string& error) {
    static const LoadedApi<Archive> loaded = loadApi<Archive>(
        VANDRELLE_LIBARCHIVE, "libarchive13", [](const SharedLibrary& l, Archive& a, auto& e) {
            return l.bind(a.readNew, "archive_read_new", e) &&
                   l.bind(a.readFree, "archive_read_free", e) &&
                   l.bind(a.appendFilter, "archive_read_append_filter", e) &&
                   l.bind(a.filterCompress, "archive_read_support_filter_compress", e) &&
                   l.bind(a.formatRaw, "archive_read_support_format_raw", e) &&
                   l.bind(a.open, "archive_read_open", e) &&
                   l.bind(a.filterCount, "archive_filter_count", e) &&
                   l.bind(a.nextHeader, "archive_read_next_header", e) &&
                   l.bind(a.readData, "archive_read_data", e) &&
                   l.bind(a.errorString, "archive_error_string", e);
        });
    return loaded.get(error);
}

// Decompressed this far, and never further: sector 63 ends before it, and
// detection looks no further. The output is bounded by this buffer, the
// input by the guard below.
constexpr std::size_t kWanted = kHeadSize;

// However the stream is made, 32 KiB of disk never take this much of it: a
// stream that has given less by then is not read further (no bomb of empty
// blocks keeps us busy).
constexpr std::uint64_t kMaxCompressedBytes = 64 * 1024 * 1024;

// libarchive reads the SOURCE through pread on its descriptor, never by name.
struct Input {
    int fd;
    std::uint64_t size;
    std::uint64_t offset = 0;
    bool atEnd = false; // the whole file was handed over
    std::string error;  // why the input ended early, if it did
    std::array<std::uint8_t, 64 * 1024> buffer{};
};

la_ssize_t readInput(struct archive*, void* data, const void** block) {
    auto* in = static_cast<Input*>(data);
    const std::uint64_t end = std::min(in->size, kMaxCompressedBytes);
    if (in->offset >= end) {
        if (end < in->size)
            in->error = "it gives no sector 63 in its first 64 MiB";
        in->atEnd = end == in->size;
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

    // Why decompressing stopped: the input's own reason first, then the end
    // of the file in the middle of the stream.
    [[nodiscard]] std::string reason(const Input& input) const {
        if (!input.error.empty())
            return input.error;
        if (input.atEnd)
            return "the stream is truncated: the file ends before sector 63 (cut short?)";
        const char* text = api.errorString(handle);
        return "cannot decompress it (damaged?): " + std::string(text ? text : "no reason given");
    }
};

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

// The one filter the signature named, applied once: appended, it skips
// libarchive's bidding, which would stack a filter on every stream that
// decompresses to another (a gzip of a gzip of ... takes minutes). compress
// alone must bid; archive_filter_count() then shows what it stacked.
// ARCHIVE_WARN means libarchive would run an outside program instead: what
// a file holds never runs one.
bool useFilter(const Archive& api, Format format, struct archive* a) {
    const int code = filterCode(format);
    if (code != ARCHIVE_FILTER_NONE)
        return api.appendFilter(a, code) == ARCHIVE_OK;
    return format == Format::RawZ && api.filterCompress(a) == ARCHIVE_OK;
}

// What a compressed raw image holds instead of a raw image, or empty.
std::string inside(std::span<const std::uint8_t> start) {
    const Format format = detectDiskFormat(start, {});
    if (format == Format::Raw)
        return doubtAboutRaw(secondOpinion, start);
    return "it holds " + std::string(formatWords(format)) +
           ", not a raw image: decompress it first";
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
    if (!useFilter(*api, format, reader.handle) || api->formatRaw(reader.handle) != ARCHIVE_OK) {
        error =
            "this libarchive cannot decompress " + std::string(formatName(format)) + " by itself";
        return nullptr;
    }
    Input input{source.fd.get(), source.size, 0, false, {}, {}};
    archive_entry* entry = nullptr;
    if (api->open(reader.handle, &input, nullptr, readInput, nullptr) != ARCHIVE_OK ||
        api->nextHeader(reader.handle, &entry) != ARCHIVE_OK) {
        error = reader.reason(input);
        return nullptr;
    }
    // compress's filter and libarchive's own end of the chain, "none".
    if (api->filterCount(reader.handle) > 2) {
        error = "it holds " + std::string(formatWords(format)) +
                " inside, not a raw image: decompress it first";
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
    start.resize(got);
    error = inside(start);
    if (!error.empty())
        return nullptr;
    if (got < kMinimumImageSize) {
        error = input.error.empty() ? "the stream ends after " + std::to_string(got) +
                                          " bytes, before sector 63 (truncated?)"
                                    : input.error;
        return nullptr;
    }
    return std::make_unique<MemoryDisk>(std::move(start));
}

} // namespace vandrelle::images
