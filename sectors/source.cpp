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
                                          UniqueFd folder, const FileEnds& ends,
                                          ContainerOpener containers, std::string& error) {
    error = containerProblem(format, ends.head, ends.tail);
    if (!error.empty())
        return nullptr;
    if (containers == nullptr) {
        error = "this program reads no " + std::string(formatName(format)) + " images";
        return nullptr;
    }
    return containers(
        format, ContainerFile{std::move(file.fd), file.size, std::move(folder), path, {}}, error);
}

// A folder, or a name with a "//" in it: a disk that a container of several
// holds, or the entry of an archive.
bool readMember(const std::string& path, int openErrno, DiskVisitor& visitor,
                const SourceOptions& options, std::string& error) {
    MemberContainer found;
    if (!findMemberContainer(path, openErrno, found, error))
        return false;
    if (found.format != Format::Clonezilla) {
        // ARCHIVE//ENTRY: --format says what the entry is.
        if (options.archives == nullptr) {
            error = "'" + found.file.path + "' is " + std::string(formatWords(found.format)) +
                    ", and this program looks into no archives";
            return false;
        }
        found.file.folder = openFolderOf(found.file.path);
        return options.archives(found.format, std::move(found.file), options, visitor, error);
    }
    if (options.format) {
        error = std::string(formatWords(found.format)) + " is read by the files it holds, not as " +
                std::string(formatName(*options.format)) + " (--format is for image files)";
        return false;
    }
    if (options.containers == nullptr) {
        error = "this program reads no " + std::string(formatName(found.format)) + " images";
        return false;
    }
    // Its errors name the container and what it holds themselves.
    auto disk = options.containers(found.format, std::move(found.file), error);
    if (!disk)
        return false;
    (void)visitor.found({.source = path,
                         .entry = {},
                         .disk = std::make_unique<RawDiskBackend>(std::move(disk), path,
                                                                  DiskGeometry{}, found.format),
                         .error = {}});
    return true;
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

// Where a regular file was found: named on its own (`path`, with the folder
// the parts of a split image and the files a container names are looked for
// in), or taken out of an archive (no path, no folder: it is read alone, and
// the archive's reader has refused a split image's part).
struct Place {
    const std::string* path = nullptr;
    UniqueFd folder;
};

// The one disk a regular file is, `name` naming it in messages.
std::unique_ptr<DiskBackend> readFile(OpenedFile& file, const FileEnds& ends,
                                      const std::string& name, Place place, std::string& error,
                                      const SourceOptions& options) {
    Format format = options.format.value_or(detectFormat(ends.head, ends.tail, file.size));
    // A file that nothing claims may be the first of a split image's parts, as
    // its name and the files beside it say: then it is one at any size, a
    // dump's too (split -b 1K makes parts of 1,024 bytes). --format=raw and
    // --format=dump read the file alone.
    SplitCheck split;
    const auto look = [&] {
        if (place.path != nullptr)
            split = checkSplit(*place.path);
    };
    if (options.format ? format == Format::RawSplit
                       : format == Format::Raw || format == Format::Dump) {
        look();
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
            return std::make_unique<TwoSectorDumpBackend>(fdDisk(file), name);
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
            return std::make_unique<RawDiskBackend>(fdDisk(file), name);
        error = std::to_string(file.size) +
                " bytes: too small to hold sector 63 (a disk image needs at least 32256 bytes, "
                "a two-sector dump exactly 1024)";
        // Named so, the file would have been read with the parts beside it.
        if (options.format)
            look();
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

    auto disk = readContainer(format, file, place.path != nullptr ? *place.path : name,
                              std::move(place.folder), ends, options.containers, error);
    if (!disk) {
        error = std::string(formatName(format)) + " image: " + error;
        if (format == Format::RawSplit)
            error += dumpHint(file.size, options);
        return nullptr;
    }
    return std::make_unique<RawDiskBackend>(std::move(disk), name, DiskGeometry{}, format);
}

// The first disk a SOURCE holds, and the walk ends there.
class FirstDisk final : public DiskVisitor {
public:
    bool found(FoundDisk disk) override {
        first = std::move(disk);
        return false;
    }
    FoundDisk first;
};

} // namespace

bool forEachDisk(const std::string& name, DiskVisitor& visitor, std::string& error,
                 const SourceOptions& options) {
    OpenedFile file;
    if (!openDiskDevice(name, file, error, options.deviceOpener))
        return readMember(name, file.openErrno, visitor, options, error);
    if (file.blockDevice) {
        if (options.format && *options.format != Format::Raw) {
            error = "a block device is always read as a raw disk, not as " +
                    std::string(formatName(*options.format));
            return false;
        }
        (void)visitor.found({.source = name,
                             .entry = {},
                             .disk = std::make_unique<RawDiskBackend>(fdDisk(file), name),
                             .error = {}});
        return true;
    }
    FileEnds ends;
    if (!readEnds(file.fd.get(), file.size, ends, error))
        return false;
    // --format names what the file is: an archive named so is read as that.
    if (options.archives != nullptr && !options.format) {
        const Format format = detectFormat(ends.head, ends.tail, file.size);
        if (isArchive(format) || isCompressed(format))
            return options.archives(
                format, ContainerFile{std::move(file.fd), file.size, openFolderOf(name), name, {}},
                options, visitor, error);
    }
    auto disk = readFile(file, ends, name, Place{&name, openFolderOf(name)}, error, options);
    if (!disk)
        return false;
    (void)visitor.found({.source = name, .entry = {}, .disk = std::move(disk), .error = {}});
    return true;
}

bool openFirstDisk(const std::string& name, FoundDisk& first, std::string& error,
                   const SourceOptions& options) {
    FirstDisk visitor;
    if (!forEachDisk(name, visitor, error, options))
        return false;
    first = std::move(visitor.first);
    return true;
}

std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error,
                                        const SourceOptions& options) {
    FoundDisk first;
    if (!openFirstDisk(path, first, error, options))
        return nullptr;
    if (!first.disk)
        error = entrySubject(first.entry, first.error);
    return std::move(first.disk);
}

std::unique_ptr<DiskBackend> openOpenedFile(OpenedFile file, const std::string& name,
                                            UniqueFd folder, std::string& error,
                                            const SourceOptions& options) {
    FileEnds ends;
    if (!readEnds(file.fd.get(), file.size, ends, error))
        return nullptr;
    return readFile(file, ends, name, Place{nullptr, std::move(folder)}, error, options);
}

std::string entrySubject(std::string_view source, std::string_view entry) {
    std::string subject(source);
    if (!entry.empty()) {
        subject += ": ";
        subject += entry;
    }
    return subject;
}

} // namespace vandrelle
