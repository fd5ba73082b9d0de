// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a container format's reader is handed: the SOURCE, already opened and
// checked, and its folder, for the files a container names beside it (VMDK
// extents and parents, qcow2 backing files, E01 segments, the further parts of
// a split raw image).

#include "disk.h"
#include "format.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vandrelle {

struct ContainerFile {
    UniqueFd fd; // read-only; every read of the SOURCE comes from it
    std::uint64_t size = 0;
    // O_PATH of the folder the SOURCE was named in; invalid for an image taken
    // out of an archive, which is read alone.
    UniqueFd folder;
    std::string path; // as given, for messages and for finding E01 segments by name
    // The disk named after "//" (ARCHIVE//ENTRY), for a SOURCE that holds several.
    std::optional<std::string> member;
};

// Opens `file` as a disk image of `format` (a container, not Raw or Dump). On
// failure returns null and says why in `error`, in words for people.
using ContainerOpener = std::unique_ptr<LinearDisk> (*)(Format format, ContainerFile file,
                                                        std::string& error);

// A second opinion on a file that no signature claims and whose first sector
// ends without a boot signature, from its first bytes (at most kHeadSize):
// when another program's knowledge names it as something that is not a disk
// image, the whole refusal in words; otherwise empty.
using SecondOpinion = std::string (*)(std::span<const std::uint8_t> head);

// What `opinion` (if any) says of a file that detection takes for a raw disk,
// from its first bytes: empty when it has nothing against it. A boot
// signature speaks for a disk, whatever its first bytes look like, and is not
// questioned.
[[nodiscard]] inline std::string doubtAboutRaw(SecondOpinion opinion,
                                               std::span<const std::uint8_t> head) {
    return opinion != nullptr && !hasBootSignature(head) ? opinion(head) : std::string();
}

} // namespace vandrelle
