// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vdiparent.h"

#include "readers.h"

#include "images/vdi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>

namespace vandrelle::images {

namespace {

// A machine's folder holds a few disks and their snapshots; these bounds are
// far past any, and keep a look through a crowded folder short.
constexpr std::size_t kMaxEntries = 65536;   // of the folder, looked at
// Counted after the listing, whose length kMaxEntries already limits, and before any of the files
// is opened.
constexpr std::size_t kMaxCandidates = 1024; // .vdi files, opened for their headers

constexpr Format kParentFormats[] = {Format::Vdi};

// Case is ignored, so "Disk.VDI" counts, but a file named just ".vdi" does not. Only the name is
// lowered: the ending must stay in lower case here.
bool endsInVdi(std::string_view name) {
    constexpr std::string_view kEnding = ".vdi";
    return name.size() > kEnding.size() &&
           std::ranges::equal(
               name.substr(name.size() - kEnding.size()), kEnding,
               [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The names (inside the lineage's folder) of the files ending in .vdi that lie
// beside `child`, in order.
bool vdiFilesBeside(int folder, std::string_view child, std::vector<std::string>& names,
                    std::string& error) {
    const UniqueFd place = openFolderBeside(folder, child, error);
    if (!place)
        return false;
    // fdopendir() takes over the descriptor it is given, so it gets one of its own and `place`
    // keeps its own. If it fails, `listing` still owns the descriptor and closes it.
    UniqueFd listing(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing ? ::fdopendir(listing.get()) : nullptr;
    if (dir == nullptr) {
        error = "its folder cannot be read: " + errnoText(errno);
        return false;
    }
    (void)listing.release(); // the DIR owns it now
    std::size_t seen = 0;
    errno = 0;
    // readdir() returns null both at the end and on failure, and only errno tells them apart. It
    // is therefore cleared before every call, as the loop's body may have set it.
    for (const dirent* entry; (entry = ::readdir(dir)) != nullptr; errno = 0) {
        if (++seen > kMaxEntries) {
            error = "its folder holds more than " + std::to_string(kMaxEntries) +
                    " files, too many to look through for its parent: put the chain's files in a "
                    "folder of their own";
            break;
        }
        const std::string_view file = entry->d_name;
        // Some file systems do not tell the type, and a link may lead to an image; whether such a
        // name is any use shows when it is opened.
        const bool maybeFile =
            entry->d_type == DT_REG || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (maybeFile && endsInVdi(file))
            names.push_back(nameBeside(child, file));
    }
    // After the break above, `error` is already set and errno means nothing.
    if (error.empty() && errno != 0)
        error = "its folder cannot be read: " + errnoText(errno);
    ::closedir(dir);
    if (error.empty() && names.size() > kMaxCandidates)
        error = "its folder holds more than " + std::to_string(kMaxCandidates) +
                " VDI files, too many to look through for its parent: put the chain's files in a "
                "folder of their own";
    // readdir() gives no particular order; sorting makes the outcome, and the two names in the
    // message about duplicates, the same on each run.
    std::ranges::sort(names);
    return error.empty();
}

// The files beside `child` whose header gives `uuid` as their creation UUID.
bool filesOfUuid(int folder, std::string_view child, const VdiUuid& uuid,
                 std::vector<std::string>& found, std::string& error) {
    std::vector<std::string> names;
    if (!vdiFilesBeside(folder, child, names, error))
        return false;
    for (const std::string& name : names) {
        BesideFile file;
        std::string ignored; // a file that cannot be read is not the parent
        std::array<std::uint8_t, kVdiHeaderWithUuids> head{};
        // The tests run from left to right, so a file too short for the header is not read. A file
        // that is no VDI yields an empty optional, which equals no UUID. Each descriptor closes at
        // the end of its turn, so candidates do not pile up open.
        if (openBeside(folder, name, file, ignored) && file.size >= head.size() &&
            readFully(file.fd.get(), 0, head, ignored) == ReadStatus::Ok &&
            vdiCreationUuid(head) == uuid)
            found.push_back(name);
    }
    return true;
}

// Works in turn with openVdiImage(): that calls this for a differencing image, and this opens the
// parent found through it again, one generation at a time, until an image needs no parent.
std::unique_ptr<LinearDisk> openParentVdi(Lineage& lineage, std::string_view child,
                                          const VdiUuid& linkage, std::string& parentName,
                                          std::string& error) {
    std::vector<std::string> found;
    if (!filesOfUuid(lineage.folder(), child, linkage, found, error))
        return nullptr;
    const std::string uuid = vdiUuidText(linkage);
    if (found.empty()) {
        error = "its parent, the VDI of UUID " + uuid +
                ", is not among the .vdi files beside it (VirtualBox keeps a machine's first disk "
                "in the folder above its Snapshots: put the chain's files in one folder)";
        return nullptr;
    }
    // With equal UUIDs nothing tells which file the child was made from, and the wrong one would
    // give wrong data, so neither is chosen. Of three or more, the first two are named.
    if (found.size() > 1) {
        error = "two files beside it are VDIs of its parent's UUID " + uuid + ", '" + found[0] +
                "' and '" + found[1] + "': keep only one of them there";
        return nullptr;
    }
    // The search kept only names, so the file is opened anew. The guard is the one that
    // openVdiChain() entered the first image into, shared by the whole chain.
    ParentImage image;
    if (!openParent(lineage.folder(), "", found[0], "parent", kParentFormats, lineage.guard(),
                    image, error))
        return nullptr;
    parentName = image.name;
    std::string why;
    // `why` is kept apart so that each generation can put its name in front: a failure two levels
    // up reads "its parent 'a': its parent 'b': ...".
    auto disk = openVdiImage(std::make_unique<FdDisk>(std::move(image.file.fd), image.file.size),
                             image.name, lineage, why);
    if (!disk)
        error = "its parent '" + image.name + "': " + why;
    return disk;
}

} // namespace

std::unique_ptr<LinearDisk> openVdiImage(std::unique_ptr<LinearDisk> file, std::string_view name,
                                         Lineage& lineage, std::string& error) {
    // The lambda holds a reference and a view, which is enough because openVdi() calls it before
    // returning and does not store it.
    return openVdi(std::move(file), error,
                   [&lineage, name](const VdiUuid& linkage, std::string& parent, std::string& why) {
                       return openParentVdi(lineage, name, linkage, parent, why);
                   });
}

std::unique_ptr<LinearDisk> openVdiChain(Format, ContainerFile& source, std::string& error) {
    // The lineage need only last for this call: all the ancestors are opened before it returns,
    // and later reads do not use it.
    Lineage lineage(source.folder.get());
    // This must come before the descriptor is moved into the FdDisk below, which leaves `source`
    // without it.
    if (!lineage.guard().enter(source.fd.get(), error))
        return nullptr;
    return openVdiImage(std::make_unique<FdDisk>(std::move(source.fd), source.size), "", lineage,
                        error);
}

} // namespace vandrelle::images
