// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "source.h"

#include "backends.h"
#include "disk.h"
#include "format.h"
#include "vdi.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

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
    if (format == Format::Vdi)
        return openVdi(fdDisk(file), error);
    if (containers == nullptr) {
        error = "this program reads no " + std::string(formatName(format)) + " images";
        return nullptr;
    }
    return containers(
        format, ContainerFile{std::move(file.fd), file.size, std::move(folder), path, {}}, error);
}

// The one disk a regular file of `format` is, `name` naming it in messages.
std::unique_ptr<DiskBackend> readFile(OpenedFile& file, const FileEnds& ends, Format format,
                                      const std::string& name, UniqueFd folder, std::string& error,
                                      const SourceOptions& options) {
    if (format == Format::Dump) {
        if (file.size == kDumpSize)
            return std::make_unique<TwoSectorDumpBackend>(fdDisk(file), name);
        error = std::to_string(file.size) + " bytes: a two-sector dump is exactly 1024";
        return nullptr;
    }
    if (format == Format::Raw) {
        // A boot signature speaks for a disk, whatever its first bytes look like.
        if (!options.format && options.secondOpinion && !hasBootSignature(ends.head)) {
            error = options.secondOpinion(ends.head);
            if (!error.empty())
                return nullptr;
        }
        if (file.size >= kMinimumImageSize)
            return std::make_unique<RawDiskBackend>(fdDisk(file), name);
        error = std::to_string(file.size) +
                " bytes: too small to hold sector 63 (a disk image needs at least 32256 bytes, "
                "a two-sector dump exactly 1024)";
        return nullptr;
    }
    error = refusal(format);
    if (!error.empty())
        return nullptr;

    auto disk =
        readContainer(format, file, name, std::move(folder), ends, options.containers, error);
    if (!disk) {
        error = std::string(formatName(format)) + " image: " + error;
        return nullptr;
    }
    return std::make_unique<RawDiskBackend>(std::move(disk), name, DiskGeometry{}, format);
}

// ARCHIVE//ENTRY, for a name that does not open: taken apart at the first
// run of slashes whose left part is a file, the rest (after the run) being
// the entry's name, which is only ever looked up among the archive's own.
bool splitMember(const std::string& name, std::string& archive, std::string& member) {
    for (std::size_t at = name.find("//"); at != std::string::npos;) {
        const std::size_t end = name.find_first_not_of('/', at);
        if (end == std::string::npos)
            return false;
        struct stat st {};
        if (at > 0 && ::stat(name.substr(0, at).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            archive = name.substr(0, at);
            member = name.substr(end);
            return true;
        }
        at = name.find("//", end);
    }
    return false;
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
    std::string path = name;
    std::optional<std::string> member;
    OpenedFile file;
    if (!openDiskDevice(path, file, error)) {
        std::string archive, entry;
        if ((file.openErrno != ENOENT && file.openErrno != ENOTDIR) ||
            !splitMember(name, archive, entry))
            return false;
        path = std::move(archive);
        member = std::move(entry);
        file = OpenedFile{};
        if (!openDiskDevice(path, file, error))
            return false;
    }
    if (file.blockDevice) {
        if (options.format && *options.format != Format::Raw) {
            error = "a block device is always read as a raw disk, not as " +
                    std::string(formatName(*options.format));
            return false;
        }
        (void)visitor.found({.source = path,
                             .entry = {},
                             .disk = std::make_unique<RawDiskBackend>(fdDisk(file), path),
                             .error = {}});
        return true;
    }
    FileEnds ends;
    if (!readEnds(file.fd.get(), file.size, ends, error))
        return false;
    // --format names what the disk is: the entry's format when one is named.
    const bool detected = !options.format || member;
    const Format format =
        detected ? detectFormat(ends.head, ends.tail, file.size) : *options.format;
    if (options.archives != nullptr && detected && (isArchive(format) || isCompressed(format))) {
        return options.archives(
            format, ContainerFile{std::move(file.fd), file.size, openFolderOf(path), path, member},
            options, visitor, error);
    }
    if (member) {
        error = "'" + path + "' is " + std::string(formatWords(format)) +
                ", not an archive: only an archive holds entries to be named after '//'";
        return false;
    }
    auto disk = readFile(file, ends, format, path, openFolderOf(path), error, options);
    if (!disk)
        return false;
    (void)visitor.found({.source = path, .entry = {}, .disk = std::move(disk), .error = {}});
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
    const Format format = options.format.value_or(detectFormat(ends.head, ends.tail, file.size));
    return readFile(file, ends, format, name, std::move(folder), error, options);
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
