// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a SOURCE holds, told from its content alone (the magic numbers at its
// start or its end), never from its name: images are renamed, copied and
// served under any name, and a name that lies must not change how bytes read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelle {

enum class Format : std::uint8_t {
    Raw,  // a plain disk image or a block device
    Dump, // exactly 1,024 bytes: sector 62, then sector 63
    Vhd,  // Virtual PC / Hyper-V, fixed or dynamic
    Vhdx,
    Vmdk,  // VMware: sparse, stream-optimised, split or flat extents
    Qcow,  // QEMU's first copy-on-write format
    Qcow2, // versions 2 and 3
    Vdi,   // VirtualBox, fixed or dynamic
    E01,   // EnCase forensic image, in one or more segments
    RawGz,
    RawXz,
    RawZst,
    RawBz2,
    RawSplit,   // a raw image in parts (disk.001, disk.002, ...), told by its name
    Clonezilla, // a Clonezilla image folder: the sectors it saved after a disk's MBR
};

// The format's name as the report and --json show it: "raw", "vhd", "raw+xz", ...
[[nodiscard]] std::string_view formatName(Format format);

// Compressed raw images: only their first sectors are ever decompressed.
[[nodiscard]] bool isCompressed(Format format);

// Every container, in the order --help lists them.
[[nodiscard]] std::span<const Format> containerFormats();

// What detection looks at: the first and the last bytes of the file.
inline constexpr std::size_t kHeadSize = 512;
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
// dump before any magic number is looked at; no magic number makes it Raw.
[[nodiscard]] Format detectFormat(std::span<const std::uint8_t> head,
                                  std::span<const std::uint8_t> tail, std::uint64_t size);

// What is wrong with a container's header in ways its library would not say
// plainly, or would not notice: a VHD footer that fails its checksum, a
// differencing VHD, qcow2 features libqcow cannot read. Empty when nothing is.
[[nodiscard]] std::string containerProblem(Format format, std::span<const std::uint8_t> head,
                                           std::span<const std::uint8_t> tail);

} // namespace vandrelle
