// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "source.h"

#include "backends.h"
#include "disk.h"
#include "format.h"
#include "members.h"
#include "splitparts.h"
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
    if (format == Format::Vdi)
        return openVdi(fdDisk(file), error);
    if (containers == nullptr) {
        error = "this program reads no " + std::string(formatName(format)) + " images";
        return nullptr;
    }
    return containers(
        format, ContainerFile{std::move(file.fd), file.size, openFolderOf(path), path, {}}, error);
}

// A folder, or a name with a "//" in it: a disk that a container of several holds.
std::unique_ptr<DiskBackend> readMember(const std::string& path, int openErrno,
                                        ContainerOpener containers, std::string& error) {
    MemberContainer found;
    if (!findMemberContainer(path, openErrno, found, error))
        return nullptr;
    if (containers == nullptr) {
        error = "this program reads no " + std::string(formatName(found.format)) + " images";
        return nullptr;
    }
    // Its errors name the container and what it holds themselves.
    auto disk = containers(found.format, std::move(found.file), error);
    if (!disk)
        return nullptr;
    return std::make_unique<RawDiskBackend>(std::move(disk), path, DiskGeometry{}, found.format);
}

} // namespace

std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error,
                                        ContainerOpener containers) {
    OpenedFile file;
    if (!openDiskDevice(path, file, error))
        return readMember(path, file.openErrno, containers, error);
    if (file.blockDevice)
        return std::make_unique<RawDiskBackend>(fdDisk(file), path);
    // Told by its size alone, before any magic number (gzip's is three bytes).
    Format format = Format::Dump;
    FileEnds ends;
    if (file.size != kDumpSize) {
        if (!readEnds(file.fd.get(), file.size, ends, error))
            return nullptr;
        format = detectFormat(ends.head, ends.tail, file.size);
    }
    if (format == Format::Dump || format == Format::Raw) {
        // Its name alone says whether it is the first of a split image's parts beside
        // it, read with them at any size (split -b 1K makes parts of a dump's size).
        const SplitCheck split = checkSplit(path);
        if (split.kind == SplitCheck::Kind::FirstPart) {
            format = Format::RawSplit;
        } else if (format == Format::Dump) {
            return std::make_unique<TwoSectorDumpBackend>(fdDisk(file), path);
        } else if (split.kind == SplitCheck::Kind::NotFirstPart) {
            error = split.text;
            return nullptr;
        } else if (file.size >= kMinimumImageSize) {
            return std::make_unique<RawDiskBackend>(fdDisk(file), path);
        } else {
            error = std::to_string(file.size) +
                    " bytes: too small to hold sector 63 (a disk image needs at least 32256 "
                    "bytes, a two-sector dump exactly 1024)" +
                    missingSecondPart(path);
            return nullptr;
        }
    }

    auto disk = readContainer(format, file, path, ends, containers, error);
    if (!disk) {
        error = std::string(formatName(format)) + " image: " + error;
        return nullptr;
    }
    return std::make_unique<RawDiskBackend>(std::move(disk), path, DiskGeometry{}, format);
}

} // namespace vandrelle
