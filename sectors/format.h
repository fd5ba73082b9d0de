// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a SOURCE holds, told from its content alone (the magic numbers at its
// start or its end), never from its name: images are renamed, copied and
// served under any name, and a name that lies must not change how bytes read.
//
// Detection never guesses: every format that qemu-img writes, and every
// compressed stream and archive that Debian's own tools write, is known here,
// read or not, and a file is raw only when none of them claims it. A format
// that is not read is refused by its name rather than decoded as a disk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelle {

enum class Format : std::uint8_t {
    Raw,  // a plain disk image or a block device
    Dump, // exactly 1,024 bytes: sector 62, then sector 63
    Vhd,  // Virtual PC / Hyper-V, fixed, dynamic or differencing
    Vhdx,
    Vmdk,  // VMware: sparse, stream-optimised, split or flat extents
    Qcow,  // QEMU's first copy-on-write format
    Qcow2, // versions 2 and 3
    Vdi,   // VirtualBox, fixed, dynamic or differencing
    E01,   // EnCase forensic image, in one or more segments
    Bochs, // growing, sparse, and an undoable redolog over its base
    RawGz,
    RawXz,
    RawZst,
    RawBz2,
    RawLz4,
    RawLz,
    RawLzma,
    RawZ,       // compress (.Z)
    RawSplit,   // a raw image in parts (disk.001, disk.002, ...), told by its name
    Clonezilla, // a Clonezilla image folder: the sectors it saved after a disk's MBR
    // Known, and refused by name.
    Lzop,
    Qed,
    Parallels,
    Luks,
    Dmg,
    Zip,
    SevenZip,
    Tar,
    Cpio,
    Ar,
    Rar,
    Iso9660,
    Squashfs,
};

// The format's name as the report, --json and --format show it: "raw", "vhd", "raw+xz", ...
[[nodiscard]] std::string_view formatName(Format format);

// What the format is, in words for a message: "a Zip archive", "an xz stream".
[[nodiscard]] std::string_view formatWords(Format format);

// Compressed raw images: only their first sectors are ever decompressed.
[[nodiscard]] bool isCompressed(Format format);

// The archives whose entries are looked into (zip, 7z, tar, RAR): each disk
// image among their entries is a SOURCE of its own. A program without an
// archive reader refuses them by name, as it does cpio and ar.
[[nodiscard]] bool isArchive(Format format);

// Every container that is read, in the order --help lists them.
[[nodiscard]] std::span<const Format> containerFormats();

// Every format that a file is read as (raw, dump and the containers but a
// Clonezilla folder, which is a folder told by the files it holds): the
// names --format takes.
[[nodiscard]] std::span<const Format> readFormats();

// The read format of that name, if there is one.
[[nodiscard]] std::optional<Format> readFormatNamed(std::string_view name);

// "raw, dump, vhd, ...": the names readFormats() gives, for messages.
[[nodiscard]] std::string readFormatList();

// Why a file of this format is not read, and what to do, as a whole
// message ("a Zip archive, not a disk image: ..."); empty for a read format.
[[nodiscard]] std::string refusal(Format format);

// What detection looks at: the first and the last bytes of the file. The
// head reaches past the first track, where an ISO 9660 volume says what it is.
inline constexpr std::size_t kHeadSize = 64 * 1024;
inline constexpr std::size_t kTailSize = 512;

// The first min(size, kHeadSize) and the last min(size, kTailSize) bytes of
// the file open on `fd`.
struct FileEnds {
    std::vector<std::uint8_t> head;
    std::vector<std::uint8_t> tail;
};
[[nodiscard]] bool readEnds(int fd, std::uint64_t size, FileEnds& ends, std::string& error);

// `head` holds the first min(size, kHeadSize) bytes of the file, `tail` the
// last min(size, kTailSize). A file of exactly 1,024 bytes is a two-sector
// dump unless it is a whole file of a format whose smallest file is that
// small, its header checked field by field: a magic number alone never
// makes a dump anything else. A file that nothing claims is Raw.
[[nodiscard]] Format detectFormat(std::span<const std::uint8_t> head,
                                  std::span<const std::uint8_t> tail, std::uint64_t size);

// As detectFormat, for a file that holds a disk whatever its size (a parent
// image a child names, the start of what a compressed image holds): never a
// Dump, and only Raw when nothing claims it.
[[nodiscard]] Format detectDiskFormat(std::span<const std::uint8_t> head,
                                      std::span<const std::uint8_t> tail);

// A boot signature (55 AA) ends the first sector: a disk with a partition
// table or a boot sector, whatever else its first bytes look like.
[[nodiscard]] bool hasBootSignature(std::span<const std::uint8_t> head);

// What is wrong with a container's header in ways its library would not say
// plainly, or would not notice: a VHD footer that fails its checksum or
// gives a disk type there is not. Empty when nothing is.
[[nodiscard]] std::string containerProblem(Format format, std::span<const std::uint8_t> head,
                                           std::span<const std::uint8_t> tail);

} // namespace vandrelle
