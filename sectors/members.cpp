// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "members.h"

#include "disk.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace vandrelle {

namespace {

bool regularFileIn(int folder, const char* name) {
    struct stat st {};
    return ::fstatat(folder, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Clonezilla tells its image folders by these: `disk` lists the disks of a
// whole-disk image, `parts` the partitions of a partition image.
bool isClonezillaFolder(int folder) {
    return regularFileIn(folder, "disk") || regularFileIn(folder, "parts");
}

// O_PATH: the folder is only a place to look names up in.
UniqueFd openFolder(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

MemberContainer clonezilla(UniqueFd folder, std::string path, std::optional<std::string> member) {
    MemberContainer found;
    found.format = Format::Clonezilla;
    found.file.folder = std::move(folder);
    found.file.path = std::move(path);
    found.file.member = std::move(member);
    return found;
}

// ARCHIVE//ENTRY: the file `left` opened, when it is an archive (or a
// compressed stream, which may hold a tar), to have its entry `member` looked up.
bool archive(const std::string& left, std::string member, MemberContainer& found,
             std::string& error) {
    OpenedFile file;
    std::string why;
    FileEnds ends;
    if (!openDiskDevice(left, file, why, nullptr) || file.blockDevice ||
        !readEnds(file.fd.get(), file.size, ends, why)) {
        error += "; '" + left + "' cannot be read as an archive: " + why;
        return false;
    }
    const Format format = detectFormat(ends.head, ends.tail, file.size);
    if (!isArchive(format) && !isCompressed(format)) {
        error += "; '" + left + "' is " + std::string(formatWords(format)) +
                 ", not an archive: only an archive or a Clonezilla image folder holds disks to "
                 "be named after '//'";
        return false;
    }
    found.format = format;
    found.file = ContainerFile{std::move(file.fd), file.size, {}, left, std::move(member)};
    return true;
}

} // namespace

bool findMemberContainer(const std::string& path, int openErrno, MemberContainer& found,
                         std::string& error) {
    if (openErrno == 0) {
        UniqueFd folder = openFolder(path);
        if (!folder)
            return false;
        if (!isClonezillaFolder(folder.get())) {
            error = "is a directory, and not a Clonezilla image folder (which holds a file named "
                    "'disk' or 'parts')";
            return false;
        }
        found = clonezilla(std::move(folder), path, std::nullopt);
        return true;
    }
    if (openErrno != ENOENT && openErrno != ENOTDIR)
        return false;
    for (std::size_t at = path.find("//"); at != std::string::npos;) {
        const std::size_t end = path.find_first_not_of('/', at);
        if (end == std::string::npos)
            break;
        if (at > 0) {
            const std::string left = path.substr(0, at);
            if (UniqueFd folder = openFolder(left)) {
                if (isClonezillaFolder(folder.get())) {
                    found = clonezilla(std::move(folder), left, path.substr(end));
                    return true;
                }
            } else if (struct stat st{}; ::stat(left.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                // No path leads on through a file: this is where the name was meant to split.
                return archive(left, path.substr(end), found, error);
            }
        }
        at = path.find("//", end);
    }
    return false;
}

} // namespace vandrelle
