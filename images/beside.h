// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The files a container names beside itself: VMDK extents and parents, qcow2
// backing and data files, E01 segments.
//
// A name is resolved inside the folder the SOURCE was named in, and nowhere
// else: sub-folders are fine, and so is an absolute name of that very folder
// (libvirt and VMware record them), but any other absolute name, a ".." that
// climbs out, or a symbolic link that leads out is refused, so an image from
// elsewhere can make us open only files that lie beside it. Only regular
// files are opened: the name is resolved to an O_PATH descriptor and checked
// on it first, so a name that leads to a device or a FIFO never opens it.

#include "sectors/containerfile.h"
#include "sectors/disk.h"
#include "sectors/format.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace vandrelle::images {

struct BesideFile {
    UniqueFd fd; // read-only
    std::uint64_t size = 0;
};

// Opens `name` inside `folder` (an O_PATH descriptor) for reading. On failure
// `error` says why, without the name (the caller says which file it was).
[[nodiscard]] bool openBeside(int folder, std::string_view name, BesideFile& file,
                              std::string& error);

// Whether anything at all, a dangling link too, is called `name` in `folder`:
// what is there is then opened by openBeside, or refused with its reason.
[[nodiscard]] bool presentBeside(int folder, const std::string& name);

// Where `name`, found inside the file at `referrer` (a name inside the same
// folder, empty for the SOURCE itself), lies: relative to the referrer's own
// sub-folder, as qemu and VMware resolve them.
[[nodiscard]] std::string nameBeside(std::string_view referrer, std::string_view name);

// The folder that `name` (as openBeside takes it) lies in, inside `folder`,
// as an O_PATH descriptor: for an image opened beside the SOURCE that names
// its own files relative to itself. Invalid, with `error` set, on failure.
[[nodiscard]] UniqueFd openFolderBeside(int folder, std::string_view name, std::string& error);

// Follows a chain of parents: refuses a file met twice (a loop) and a chain
// deeper than any real one.
class ChainGuard {
public:
    static constexpr std::size_t kMaxDepth = 32;
    // Takes in the file open on `fd`.
    [[nodiscard]] bool enter(int fd, std::string& error);

private:
    std::set<std::pair<dev_t, ino_t>> seen_;
};

// A parent image (a qcow2 backing file, a VMDK parent) as a child names it.
struct ParentImage {
    BesideFile file;
    std::string name;            // inside the folder, for the parent's own parent
    Format format = Format::Raw; // as detected; a parent is never a two-sector dump
};

// Opens the parent `name` that the image at `referrer` names, and checks that
// it is new to the chain and one of `accepted`. `role` says what the child
// calls it ("backing file", "parent") in the error, which names it.
[[nodiscard]] bool openParent(int folder, std::string_view referrer, std::string_view name,
                              std::string_view role, std::span<const Format> accepted,
                              ChainGuard& guard, ParentImage& parent, std::string& error);

// Opens `source` and the parents it names, one after the other, into `links`
// (the SOURCE first): `openLink(link, parent, error)` opens one link and
// gives the name of its parent, empty at the chain's end. A Link is built
// from (descriptor, name inside the folder, size) and has `fd` and `name`.
template <typename Link, typename OpenLink>
[[nodiscard]] bool followChain(std::vector<Link>& links, ContainerFile& source,
                               std::string_view role, std::span<const Format> accepted,
                               OpenLink openLink, std::string& error) {
    ChainGuard guard;
    links.emplace_back(std::move(source.fd), std::string(), source.size);
    if (!guard.enter(links.back().fd.get(), error))
        return false;
    for (;;) {
        Link& link = links.back();
        std::string parent, why;
        if (!openLink(link, parent, why)) {
            error = link.name.empty() ? why
                                      : "its " + std::string(role) + " '" + link.name + "': " + why;
            return false;
        }
        if (parent.empty())
            return true;
        ParentImage image;
        if (!openParent(source.folder.get(), link.name, parent, role, accepted, guard, image,
                        error))
            return false;
        links.emplace_back(std::move(image.file.fd), image.name, image.file.size);
    }
}

// Room for `count` more open descriptors (`what` they are for, in the
// error): a large image keeps one for each of its files, so the soft limit
// on open files is raised for it, as far as the hard limit allows.
[[nodiscard]] bool roomForDescriptors(std::size_t count, std::string_view what, std::string& error);

// "/proc/self/fd/N": the libraries open files by name, and this name reopens
// the very file `fd` holds (not whatever the path names now).
[[nodiscard]] std::string descriptorPath(int fd);

} // namespace vandrelle::images
