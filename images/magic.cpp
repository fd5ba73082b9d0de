// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libmagic's second opinion on a file that no signature of ours claims.
//
// libmagic guesses as readily as it knows: of random bytes it calls one file
// in sixteen something ("OpenPGP Secret Key", "zlib compressed data", a DOS
// program, MPEG audio, even a Minix file system), each on one or two bytes
// that happen to fit. Its word counts here only where it names one of the
// formats below, each of which it tells by a magic number of four bytes or
// more at a fixed place (ext2/3/4 by two, the one exception: its
// superblock sits where a raw image of a PC holds no code). Its MIME type is
// not asked: random bytes get archive and compressor types too
// ("application/x-compress-ttcomp"), while the disk image formats get none.

#include "container.h"
#include "library.h"

#include "sectors/backends.h"

#include <magic.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

namespace vandrelle::images {

namespace {

// The beginnings of libmagic's descriptions that name a file system, an
// archive, a compressed stream, an encrypted volume or a disk image format.
constexpr std::string_view kNamed[] = {
    // file systems and volumes
    "Linux rev ", // ext2, ext3, ext4
    "SGI XFS filesystem data",
    "F2FS filesystem",
    "EROFS filesystem",
    "ReFS filesystem",
    "JFS2 filesystem",
    "Oracle Clustered Filesystem",
    "Unix Fast File system",
    "FATX filesystem",
    "HAMMER",
    "romfs filesystem",
    "Linux Compressed ROM File System",
    "Squashfs filesystem",
    "ISO 9660 CD-ROM filesystem",
    "UDF filesystem",
    "Linux swap file",
    "Linux old swap file",
    "LVM2 PV",
    "Linux Software RAID",
    "LUKS encrypted file",
    // archives
    "Zip archive data",
    "Zip multi-volume archive",
    "7-zip archive data",
    "RAR archive data",
    "POSIX tar archive",
    "tar archive",
    "ASCII cpio archive",
    "cpio archive",
    "current ar archive",
    "Debian binary package",
    "RPM ",
    "Microsoft Cabinet archive data",
    "xar archive",
    "Zoo archive data",
    "StuffIt Archive",
    "ACE archive data",
    "PowerISO Direct-Access-Archive",
    // compressed streams
    "gzip compressed data",
    "XZ compressed data",
    "bzip2 compressed data",
    "bzip3 compressed data",
    "Zstandard compressed data",
    "LZ4 compressed data",
    "lzip compressed data",
    "lzop compressed data",
    "LRZIP compressed data",
    "rzip compressed data",
    "qpress compressed data",
    // disk images
    "QEMU QCOW",
    "QEMU QED Image",
    "VirtualBox Disk Image",
    "VMware4 disk image",
    "Microsoft Disk Image",
    "Bochs disk image",
    "MAME CHD compressed hard disk image",
    "Norton Utilities disc image",
    "CSO v1 disk image",
    "Compressed ISO CD image",
};

// The soft magic of the database only: no text, encoding or program-format
// checks, which could only add guesses, and nothing decompressed.
constexpr int kFlags = MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_ELF | MAGIC_NO_CHECK_TEXT |
                       MAGIC_NO_CHECK_CDF | MAGIC_NO_CHECK_CSV | MAGIC_NO_CHECK_TOKENS |
                       MAGIC_NO_CHECK_ENCODING | MAGIC_NO_CHECK_JSON | MAGIC_NO_CHECK_APPTYPE;

// Only its tests of text and its encodings: "text/plain" or not.
constexpr int kTextFlags = MAGIC_MIME_TYPE | MAGIC_NO_CHECK_SOFT | MAGIC_NO_CHECK_COMPRESS |
                           MAGIC_NO_CHECK_TAR | MAGIC_NO_CHECK_ELF | MAGIC_NO_CHECK_CDF |
                           MAGIC_NO_CHECK_CSV | MAGIC_NO_CHECK_JSON | MAGIC_NO_CHECK_APPTYPE;

struct Magic {
    decltype(&magic_open) open;
    decltype(&magic_close) close;
    decltype(&magic_load) load;
    decltype(&magic_buffer) buffer;
};

// A cookie with its database loaded, once per run; null without libmagic1
// or its database, which leaves no opinion.
struct Cookie {
    const Magic* api = nullptr;
    magic_t cookie = nullptr; // lives for the run
    std::mutex lock;          // a cookie serves one call at a time

    explicit Cookie(int flags) {
        static const LoadedApi<Magic> loaded = loadApi<Magic>(
            VANDRELLE_LIBMAGIC, "libmagic1", [](const SharedLibrary& l, Magic& a, auto& e) {
                return l.bind(a.open, "magic_open", e) && l.bind(a.close, "magic_close", e) &&
                       l.bind(a.load, "magic_load", e) && l.bind(a.buffer, "magic_buffer", e);
            });
        std::string ignored;
        api = loaded.get(ignored);
        if (api == nullptr)
            return;
        cookie = api->open(flags);
        // The default database, mapped read-only. Without it the cookie
        // could name nothing: it goes, with what it holds.
        if (cookie != nullptr && api->load(cookie, nullptr) != 0) {
            api->close(cookie);
            cookie = nullptr;
        }
    }

    // What libmagic says of `bytes`; empty when it cannot say.
    std::string said(std::span<const std::uint8_t> bytes) {
        if (cookie == nullptr)
            return {};
        const std::lock_guard hold(lock);
        const char* text = api->buffer(cookie, bytes.data(), bytes.size());
        return text ? text : "";
    }
};

Cookie& cookie() {
    static Cookie c(kFlags);
    return c;
}

// Every name above is told by magic bytes outside sectors 62 and 63: where
// all the others are zero, libmagic could name nothing, and is not asked
// (a sparse image that holds the record alone costs no libmagic, which
// takes half a millisecond a file).
bool allZero(std::span<const std::uint8_t> bytes) {
    // Each byte equal to the one before it, the first zero: one memcmp.
    return bytes.empty() ||
           (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

bool onlyTheRecord(std::span<const std::uint8_t> head) {
    constexpr std::size_t kRecordStart = (kFirstHiddenSector - 1) * kSectorSize;
    return allZero(head.first(std::min(head.size(), kRecordStart))) &&
           (head.size() <= kMinimumImageSize || allZero(head.subspan(kMinimumImageSize)));
}

} // namespace

std::string secondOpinion(std::span<const std::uint8_t> head) {
    if (onlyTheRecord(head))
        return {};
    std::string said = cookie().said(head);
    bool named = false;
    for (const std::string_view prefix : kNamed)
        named = named || said.starts_with(prefix);
    if (!named)
        return {};
    // Its words up to the first detail (a UUID, a label, sizes).
    constexpr std::size_t kLongest = 80;
    said = said.substr(0, std::min(said.find(", "), kLongest));
    return said + " (so libmagic says), not a disk image";
}

bool isText(std::span<const std::uint8_t> head) {
    static Cookie text(kTextFlags);
    return text.said(head).starts_with("text/");
}

SourceOptions sourceOptions(std::optional<Format> format) {
    return {.containers = openContainer,
            .secondOpinion = secondOpinion,
            .archives = walkArchive,
            .limits = {},
            .format = format};
}

} // namespace vandrelle::images
