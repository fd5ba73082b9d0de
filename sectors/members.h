// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// SOURCEs that hold several disks, and the SOURCE//MEMBER form that names one
// of them: "backup//sdb" is the disk sdb of the Clonezilla image folder backup,
// "disks.zip//Win311/disk.img" an entry of an archive.
//
// A SOURCE that opens as it is named is that file, whatever slashes it holds
// (a//b is a/b, as everywhere). Only when the whole name does not open
// (ENOENT or ENOTDIR) is it taken apart: at the first run of two or more
// slashes whose left part is a container of members, the rest being the
// member's name. A left part that is an ordinary folder is passed over, so
// "images//backup//sdb" finds the Clonezilla folder images/backup; one that is
// a file ends the search there: an archive (or a compressed stream, which may
// hold a tar), or an error saying the file holds no members. The member is
// outside input: its container looks it up among the names it holds and never
// opens it as a path.

#include "containerfile.h"
#include "format.h"

#include <string>

namespace vandrelle {

// A container of members, checked and opened; for a folder, `file.fd` is
// unset and `file.folder` is the folder itself; for an archive, `file.fd` is
// the archive and `file.folder` unset.
struct MemberContainer {
    Format format = Format::Raw;
    ContainerFile file;
};

// `path` did not open as a disk, with `openErrno` (0 when it opened but is no
// file or device) and `error` saying why. Finds the container it names: the
// folder `path` is, or the one whose member it names. When there is none
// returns false, with `error` as it was or, where it helps, saying more.
[[nodiscard]] bool findMemberContainer(const std::string& path, int openErrno,
                                       MemberContainer& found, std::string& error);

} // namespace vandrelle
