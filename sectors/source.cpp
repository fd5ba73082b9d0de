// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "source.h"

#include "backends.h"
#include "disk.h"
#include "format.h"
#include "members.h"
#include "splitparts.h"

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
    if (containers == nullptr) {
        error = "this program reads no " + std::string(formatName(format)) + " images";
        return nullptr;
    }
    return containers(
        format, ContainerFile{std::move(file.fd), file.size, openFolderOf(path), path, {}}, error);
}

// A folder, or a name with a "//" in it: a disk that a container of several holds.
std::unique_ptr<DiskBackend> readMember(const std::string& path, int openErrno,
                                        const SourceOptions& options, std::string& error) {
    MemberContainer found;
    if (!findMemberContainer(path, openErrno, found, error))
        return nullptr;
    if (options.format) {
        error = std::string(formatWords(found.format)) + " is read by the files it holds, not as " +
                std::string(formatName(*options.format)) + " (--format is for image files)";
        return nullptr;
    }
    if (options.containers == nullptr) {
        error = "this program reads no " + std::string(formatName(found.format)) + " images";
        return nullptr;
    }
    // Its errors name the container and what it holds themselves.
    auto disk = options.containers(found.format, std::move(found.file), error);
    if (!disk)
        return nullptr;
    return std::make_unique<RawDiskBackend>(std::move(disk), path, DiskGeometry{}, found.format);
}

constexpr std::string_view kNotAFirstPart =
    "its name is not that of a split image's first part (disk.001, disk.000, disk.img.aa, "
    "split's xaa or x00)";

// A file of a dump's size that its name makes a part of a split image may be
// a dump all the same, named like one: what reads it so.
std::string dumpHint(std::uint64_t size, const SourceOptions& options) {
    return size == kDumpSize && !options.format
               ? "; a two-sector dump of its own is read with --format=dump"
               : "";
}

} // namespace

std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error,
                                        const SourceOptions& options) {
    OpenedFile file;
    if (!openDiskDevice(path, file, error, options.deviceOpener))
        return readMember(path, file.openErrno, options, error);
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
    Format format = options.format.value_or(detectFormat(ends.head, ends.tail, file.size));
    // A file that nothing claims may be the first of a split image's parts, as
    // its name and the files beside it say: then it is one at any size, a
    // dump's too (split -b 1K makes parts of 1,024 bytes). --format=raw and
    // --format=dump read the file alone.
    SplitCheck split;
    if (options.format ? format == Format::RawSplit
                       : format == Format::Raw || format == Format::Dump) {
        split = checkSplit(path);
        if (split.kind == SplitCheck::Kind::NotFirstPart) {
            error = split.text + dumpHint(file.size, options);
            return nullptr;
        }
        if (split.kind == SplitCheck::Kind::FirstPart) {
            format = Format::RawSplit;
        } else if (format == Format::RawSplit) {
            error = "raw+split image: " +
                    (split.text.empty() ? std::string(kNotAFirstPart) : split.text);
            return nullptr;
        }
    }
    if (format == Format::Dump) {
        if (file.size == kDumpSize)
            return std::make_unique<TwoSectorDumpBackend>(fdDisk(file), path);
        error = std::to_string(file.size) + " bytes: a two-sector dump is exactly 1024";
        return nullptr;
    }
    // The first of a split image's parts starts the disk as a raw image does.
    if ((format == Format::Raw || format == Format::RawSplit) && !options.format) {
        error = doubtAboutRaw(options.secondOpinion, ends.head);
        if (!error.empty())
            return nullptr;
    }
    if (format == Format::Raw) {
        if (file.size >= kMinimumImageSize)
            return std::make_unique<RawDiskBackend>(fdDisk(file), path);
        error = std::to_string(file.size) +
                " bytes: too small to hold sector 63 (a disk image needs at least 32256 bytes, "
                "a two-sector dump exactly 1024)";
        // Named so, the file would have been read with the parts beside it.
        if (options.format)
            split = checkSplit(path);
        if (split.kind == SplitCheck::Kind::FirstPart)
            error += "; it is named as the first part of a split raw image, with '" + split.text +
                     "' beside it: without --format=raw the parts are read as one disk";
        else if (!split.text.empty())
            error += "; " + split.text;
        return nullptr;
    }
    error = refusal(format);
    if (!error.empty())
        return nullptr;

    auto disk = readContainer(format, file, path, ends, options.containers, error);
    if (!disk) {
        error = std::string(formatName(format)) + " image: " + error;
        if (format == Format::RawSplit)
            error += dumpHint(file.size, options);
        return nullptr;
    }
    return std::make_unique<RawDiskBackend>(std::move(disk), path, DiskGeometry{}, format);
}

} // namespace vandrelle
