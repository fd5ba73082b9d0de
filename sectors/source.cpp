// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "source.h"

#include "backends.h"
#include "disk.h"
#include "format.h"
#include "vdi.h"

#include <filesystem>

#include <fcntl.h>

namespace vandrelle {

namespace {

// The folder `path` names its file in, where the files a container names
// beside it are looked up. O_PATH: it is only ever a place to resolve names.
UniqueFd openFolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::unique_ptr<LinearDisk> readContainer(Format format, OpenedFile& file, const std::string& path,
                                          const FileEnds& ends, ContainerOpener containers,
                                          std::string& error) {
    error = containerProblem(format, ends.head, ends.tail);
    if (!error.empty())
        return nullptr;
    // Fixed and dynamic VDIs are read without the container readers; a
    // differencing one needs them, to find its parent.
    if (format == Format::Vdi && containers == nullptr)
        return openVdi(fdDisk(file), error);
    if (containers == nullptr) {
        error = "this program reads no " + std::string(formatName(format)) + " images";
        return nullptr;
    }
    return containers(
        format, ContainerFile{std::move(file.fd), file.size, openFolderOf(path), path}, error);
}

} // namespace

std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error,
                                        const SourceOptions& options) {
    OpenedFile file;
    if (!openDiskDevice(path, file, error))
        return nullptr;
    if (file.blockDevice) {
        if (options.format && *options.format != Format::Raw) {
            error = "a block device is always read as a raw disk, not as " +
                    std::string(formatName(*options.format));
            return nullptr;
        }
        return std::make_unique<RawDiskBackend>(fdDisk(file), path);
    }
    FileEnds ends;
    if (!readEnds(file.fd.get(), file.size, ends, error))
        return nullptr;
    const Format format = options.format.value_or(detectFormat(ends.head, ends.tail, file.size));
    if (format == Format::Dump) {
        if (file.size == kDumpSize)
            return std::make_unique<TwoSectorDumpBackend>(fdDisk(file), path);
        error = std::to_string(file.size) + " bytes: a two-sector dump is exactly 1024";
        return nullptr;
    }
    if (format == Format::Raw) {
        if (!options.format) {
            error = doubtAboutRaw(options.secondOpinion, ends.head);
            if (!error.empty())
                return nullptr;
        }
        if (file.size >= kMinimumImageSize)
            return std::make_unique<RawDiskBackend>(fdDisk(file), path);
        error = std::to_string(file.size) +
                " bytes: too small to hold sector 63 (a disk image needs at least 32256 bytes, "
                "a two-sector dump exactly 1024)";
        return nullptr;
    }
    error = refusal(format);
    if (!error.empty())
        return nullptr;

    auto disk = readContainer(format, file, path, ends, options.containers, error);
    if (!disk) {
        error = std::string(formatName(format)) + " image: " + error;
        return nullptr;
    }
    return std::make_unique<RawDiskBackend>(std::move(disk), path, DiskGeometry{}, format);
}

} // namespace vandrelle
