// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Raw disk images compressed with gzip, xz, zstd, bzip2, lz4, lzip, lzma or
// compress, through libarchive's raw format. Only the start of the image is
// decompressed: as far as sector 63 and the bytes that tell what it holds,
// and no further; and no header libarchive is given asks its decompressor
// for more memory than streambound.h allows.

#include "compressed.h"

#include "container.h"
#include "readers.h"
#include "streambound.h"

#include "sectors/backends.h"

namespace vandrelle::images {

namespace {

// Why decompressing stopped: the input's own reason first, then the end of
// the file in the middle of the stream.
std::string reason(const ArchiveReader& reader, const ArchiveInput& input) {
    if (!input.error.empty())
        return input.error;
    if (input.atEnd)
        return "the stream is truncated: the file ends before sector 63 (cut short?)";
    return "cannot decompress it (damaged?): " + reader.libraryError();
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

bool readCompressedStart(const Archive& api, Format format, ArchiveInput& input,
                         std::vector<std::uint8_t>& start, std::string& error) {
    ArchiveReader reader(api);
    if (reader.handle == nullptr) {
        error = "out of memory";
        return false;
    }
    if (!useFilter(api, format, reader.handle) || api.formatRaw(reader.handle) != ARCHIVE_OK) {
        error =
            "this libarchive cannot decompress " + std::string(formatName(format)) + " by itself";
        return false;
    }
    input.bound.emplace(format);
    archive_entry* entry = nullptr;
    if (!reader.open(input) || api.nextHeader(reader.handle, &entry) != ARCHIVE_OK) {
        error = reason(reader, input);
        return false;
    }
    if (!oneFilterLayer(api, reader.handle)) {
        error = "it holds " + std::string(formatWords(format)) +
                " inside, not a raw image: decompress it first";
        return false;
    }
    start.resize(kHeadSize);
    const la_ssize_t got = readEntryData(api, reader.handle, start);
    if (got < 0) {
        error = reason(reader, input);
        return false;
    }
    start.resize(static_cast<std::size_t>(got));
    return true;
}

std::unique_ptr<LinearDisk> compressedDisk(std::vector<std::uint8_t> start,
                                           const std::string& inputError, std::string& error) {
    error = inside(start);
    if (!error.empty())
        return nullptr;
    if (start.size() < kMinimumImageSize) {
        error = inputError.empty() ? "the stream ends after " + std::to_string(start.size()) +
                                         " bytes, before sector 63 (truncated?)"
                                   : inputError;
        return nullptr;
    }
    return std::make_unique<MemoryDisk>(std::move(start));
}

std::unique_ptr<LinearDisk> openCompressed(Format format, ContainerFile& source,
                                           std::string& error) {
    const Archive* api = archiveApi(error);
    if (api == nullptr)
        return nullptr;
    FileInput input(source.fd.get(), source.size, kMaxCompressedBytes, kNoSector63);
    std::vector<std::uint8_t> start;
    if (!readCompressedStart(*api, format, input, start, error))
        return nullptr;
    return compressedDisk(std::move(start), input.error, error);
}

} // namespace vandrelle::images
