// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A SOURCE as vandrelle-view and vandrelle-dump take it, opened once by its kind.

#include "containerfile.h"
#include "sequence.h"

#include <memory>
#include <optional>
#include <string>

namespace vandrelle {

struct SourceOptions {
    // Reads the containers; without it they are refused, but for fixed and
    // dynamic VDIs.
    ContainerOpener containers = nullptr;
    // Asked about a file that would otherwise be read as a raw image.
    SecondOpinion secondOpinion = nullptr;
    // The format the file is read as, without detection (--format): raw and
    // dump read the file alone, whatever parts lie beside it, and raw+split
    // reads it as a first part whatever it holds. A Clonezilla folder takes none.
    std::optional<Format> format = std::nullopt;
    // Asked for a block device whose open this user is refused; without it the
    // refusal stands.
    DeviceOpener deviceOpener = nullptr;
};

// A two-sector dump (exactly 1,024 bytes), a raw disk image (at least 63
// sectors), a block device (always read as a raw disk), or a disk image in a
// container format, told by its content; or the first part of a split raw
// image, told by its name and the parts beside it, or a Clonezilla folder
// (members.h). The file is opened once and its kind checked on that
// descriptor; every read of it comes from it. Without the options' reader
// only fixed and dynamic VDI images are read, the others with it. A format
// that is known and not read is refused by its name. On failure returns null
// and puts the reason in `error`.
[[nodiscard]] std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error,
                                                      const SourceOptions& options = {});

} // namespace vandrelle
