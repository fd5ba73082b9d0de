// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A SOURCE as vandrelle-view and vandrelle-dump take it, opened once by its
// kind: one disk, or an archive that holds several, each a SOURCE of its own.

#include "containerfile.h"
#include "disk.h"
#include "sequence.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vandrelle {

// One disk image that a SOURCE holds: the SOURCE itself, or an entry of an archive.
struct FoundDisk {
    // The file it was found in: the SOURCE, the archive when ARCHIVE//ENTRY
    // named one of its entries.
    std::string source;
    // The entry's path inside the archive, in UTF-8 where the archive says
    // how its names are written (as stored where it does not); empty for the
    // SOURCE itself.
    std::string entry;
    std::unique_ptr<DiskBackend> disk; // null when it cannot be read
    std::string error;                 // then why
};

// What the disks a SOURCE holds are handed to, one after the other.
class DiskVisitor {
public:
    virtual ~DiskVisitor() = default;
    // An entry of an archive that is a disk image: whether it is opened (a
    // container image is extracted for that). One that is not is passed over.
    [[nodiscard]] virtual bool wants(std::string_view entry) {
        (void)entry;
        return true;
    }
    // A disk found and opened, or why it cannot be read. False ends the walk.
    [[nodiscard]] virtual bool found(FoundDisk disk) = 0;
    // How a long step advances: `done` of `total` bytes (0: not known) of the
    // archive looked through (`entry` empty), or of the entry being
    // extracted. False cancels the step, which then fails as cancelled.
    [[nodiscard]] virtual bool progress(std::string_view entry, std::uint64_t done,
                                        std::uint64_t total) {
        (void)entry, (void)done, (void)total;
        return true;
    }
};

// How much an archive may cost, whatever its entries say of themselves.
struct ArchiveLimits {
    // Entries looked at: a real collection of disk images has tens.
    std::uint64_t entries = 10'000;
    // Bytes of one container image extracted to be read: the largest disk of
    // the machines that kept a record in sectors 62 and 63, with room to spare.
    std::uint64_t extracted = std::uint64_t{4} << 30;
    // Bytes decompressed for the whole archive: the entries read, and those
    // passed over where passing over decompresses them (a compressed tar, a
    // solid 7z or RAR).
    std::uint64_t decompressed = std::uint64_t{16} << 30;
};

struct SourceOptions;

// Looks through an archive (zip, 7z, tar, RAR), or a compressed stream that
// may hold a tar, and hands `visitor` each disk image among its entries, or
// only the entry `file.member` names. Returns false when the SOURCE as a
// whole cannot be read, `error` saying why (damaged, no disk image in it).
using ArchiveWalker = bool (*)(Format format, ContainerFile file, const SourceOptions& options,
                               DiskVisitor& visitor, std::string& error);

struct SourceOptions {
    // Reads the containers; without it they are refused by name.
    ContainerOpener containers = nullptr;
    // Asked about a file that would otherwise be read as a raw image.
    SecondOpinion secondOpinion = nullptr;
    // Looks into archives; without it they are refused by name.
    ArchiveWalker archives = nullptr;
    ArchiveLimits limits = {};
    // The format the file is read as, without detection (--format): raw and
    // dump read the file alone, whatever parts lie beside it, and raw+split
    // reads it as a first part whatever it holds. Of an archive, the format of
    // the entry ARCHIVE//ENTRY names. A Clonezilla folder takes none.
    std::optional<Format> format = std::nullopt;
    // Asked for a block device whose open this user is refused; without it the
    // refusal stands.
    DeviceOpener deviceOpener = nullptr;
};

// Hands `visitor` the disks that the SOURCE `name` holds: the SOURCE itself
// when it is one disk; each disk image among an archive's entries; the one
// entry ARCHIVE//ENTRY names; the disk a Clonezilla folder holds. A name is
// taken apart at its "//" as members.h says. Returns false when
// the SOURCE cannot be read at all, `error` saying why; a failure of one
// entry is handed to the visitor, and the walk goes on.
[[nodiscard]] bool forEachDisk(const std::string& name, DiskVisitor& visitor, std::string& error,
                               const SourceOptions& options = {});

// A two-sector dump (exactly 1,024 bytes), a raw disk image (at least 63
// sectors), a block device (always read as a raw disk), or a disk image in a
// container format, told by its content; or the first part of a split raw
// image, told by its name and the parts beside it, or a Clonezilla folder
// (members.h); the first disk image of an archive. The file is opened once
// and its kind checked on that descriptor; every read of it comes from it.
// The containers are read through the options' reader. A format that is
// known and not read is refused by its name. On failure returns null and puts
// the reason in `error`.
[[nodiscard]] std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error,
                                                      const SourceOptions& options = {});

// The first disk that forEachDisk would hand over, into `first` (its `disk`
// null when that one cannot be read, `error` in it saying why). False when
// the SOURCE cannot be read at all.
[[nodiscard]] bool openFirstDisk(const std::string& name, FoundDisk& first, std::string& error,
                                 const SourceOptions& options = {});

// A regular file already opened and checked (an image extracted from an
// archive), read as a SOURCE is: told by its content, a container through
// the options' reader. `name` names it in messages; `folder` is where the
// files it names are looked for (invalid: nowhere).
[[nodiscard]] std::unique_ptr<DiskBackend> openOpenedFile(OpenedFile file, const std::string& name,
                                                          UniqueFd folder, std::string& error,
                                                          const SourceOptions& options);

// What messages call an entry of an archive: "disk.zip: Win311/disk.img";
// the SOURCE's name alone for the SOURCE itself.
[[nodiscard]] std::string entrySubject(std::string_view source, std::string_view entry);

} // namespace vandrelle
