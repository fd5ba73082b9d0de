// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Archives people keep disk images in: zip, 7z, tar (plain or compressed)
// and RAR 4 and 5, through libarchive. Each disk image among the entries is
// a SOURCE of its own; the others are passed over.
//
// What counts as a disk image when the archive is looked through, from the
// entry's first 64 KiB and its size:
// - a container told by its signature (VHD, VHDX, VMDK, qcow, qcow2, VDI,
//   E01), extracted to be read;
// - exactly 1,024 bytes that are no text: a two-sector dump;
// - a raw image: a whole number of 512-byte sectors, at least 63 of them,
//   whose first sector is a PC hard disk's (it ends in the boot signature
//   55 AA, or is blank) and that libmagic does not name as something else.
//   Text, programs, ROM dumps, pictures and documents of any size fail the
//   first sector: none of them decodes as a garbage record;
// - a raw image compressed with one of the streams read (a .img.gz in a
//   zip: one level), its decompressed start checked as above.
// An entry of a disk format that is not read (QED, Parallels, LUKS)
// is an error naming it. Archives inside the archive are not looked into,
// nor Clonezilla folders: the hidden data one saved starts at the disk's
// sector 2, and is passed over. Every image is read alone: neither the files
// a container names nor a split image's further parts are looked for, and a
// first part too small to hold sector 63 is an error saying so.
// An entry named as ARCHIVE//ENTRY is read as a file of its own would be,
// whatever it looks like.

#include "beside.h"
#include "compressed.h"
#include "container.h"
#include "libarchive.h"
#include "readers.h"
#include "tempfile.h"

#include "sectors/backends.h"
#include "sectors/source.h"
#include "sectors/splitparts.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vandrelle::images {

namespace {

constexpr std::string_view kCancelled = "cancelled";
constexpr std::size_t kListed = 5; // names in the line of an archive without an image

// What an entry is, told from its first bytes and its size.
enum class Kind {
    Other,      // not a disk image: passed over
    Nested,     // an archive, or a stream holding one: passed over, and said so
    Raw,        // its first bytes are all that is read
    Dump,       // the same
    Compressed, // the decompressed start of its stream is
    Container,  // extracted to be read
    Refused,    // a disk image that is not read: its error
};

std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20, kGiB = std::uint64_t{1} << 30;
    if (bytes >= kGiB && bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    if (bytes < kMiB)
        return std::to_string(bytes) + " bytes";
    if (bytes % kMiB == 0 || bytes >= 10 * kMiB)
        return std::to_string((bytes + kMiB / 2) / kMiB) + " MiB";
    const std::uint64_t tenths = (bytes * 10 + kMiB / 2) / kMiB;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

bool blank(std::span<const std::uint8_t> bytes) {
    return std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; });
}

// Archives of every kind Debian's tools write, read or not.
bool holdsFiles(Format format) {
    return isArchive(format) || format == Format::Cpio || format == Format::Ar;
}

// Disk formats that are known and not read: still disk images.
bool isDiskFormat(Format format) {
    return format == Format::Qed || format == Format::Parallels || format == Format::Luks;
}

// The first bytes of a raw image as one an archive is looked through for:
// at least 63 whole sectors, the first a hard disk's, not named by libmagic
// as anything else. No text passes the first sector: text has no 55 AA at
// byte 510 and no blank sector (libmagic calls 512 NULs data, not text).
bool plausibleRaw(std::span<const std::uint8_t> start, bool wholeSectors, SecondOpinion opinion) {
    if (start.size() < kMinimumImageSize || !wholeSectors)
        return false;
    return hasBootSignature(start) ||
           (blank(start.first(kSectorSize)) && doubtAboutRaw(opinion, start).empty());
}

// The first part of a split raw image, by the entry's file name.
bool namedAsFirstPart(std::string_view entry) {
    const std::size_t slash = entry.rfind('/');
    const auto part = partNameOf(slash == std::string_view::npos ? entry : entry.substr(slash + 1));
    return part && startsASet(*part);
}

constexpr std::string_view kFirstPartAlone =
    "it is named as the first part of a split raw image, and alone it does not reach sector 63: "
    "the further parts are not read from inside an archive (take them out of it, and name the "
    "first)";

// What Clonezilla saves of a disk after its MBR (sectors 2 up to the first
// partition), in a file of this name in its image folder.
constexpr std::string_view kHiddenData = "-hidden-data-after-mbr";

constexpr std::string_view kHiddenDataInside =
    "it is the hidden data a Clonezilla image folder saved after a disk's MBR, which starts at "
    "the disk's sector 2: a Clonezilla folder is not read from inside an archive (take the "
    "folder out of it, and name that)";

// An entry's name as the archive gives it, in UTF-8 where libarchive can
// say it in UTF-8 (whatever the locale), else as stored.
std::string entryName(const Archive& api, archive_entry* entry) {
    if (const char* utf8 = api.pathnameUtf8(entry))
        return utf8;
    const char* stored = api.pathname(entry);
    return stored != nullptr && *stored != '\0' ? stored : "(no name)";
}

// Whether the name ARCHIVE//ENTRY gives is this entry's: tar's "./" before
// a name, and any slashes before it, are not part of it.
bool sameEntry(std::string_view stored, std::string_view named) {
    const auto bare = [](std::string_view n) {
        for (;;) {
            if (n.starts_with("./"))
                n.remove_prefix(2);
            else if (n.starts_with('/'))
                n.remove_prefix(1);
            else
                return n;
        }
    };
    return bare(stored) == bare(named);
}

// The entry being read, as a stream for the decompressor of a compressed
// raw image inside the archive: its first bytes, already read, then the rest.
class EntryInput final : public ArchiveInput {
public:
    EntryInput(const Archive& api, struct archive* outer, std::span<const std::uint8_t> head)
        : api_(api), outer_(outer), pending_(head) {}

    la_ssize_t read(const void** block) override {
        if (pending_.empty()) {
            if (handedOver >= kMaxCompressedBytes) {
                error = kNoSector63;
                return 0;
            }
            const la_ssize_t n = readEntryData(api_, outer_, buffer_);
            if (n < 0) {
                error = "cannot read it (damaged?): " + libraryError(api_, outer_);
                return -1;
            }
            atEnd = n == 0;
            pulled += static_cast<std::uint64_t>(n);
            pending_ = std::span(buffer_).first(static_cast<std::size_t>(n));
            if (n == 0)
                return 0;
        }
        const la_ssize_t passed = passable(pending_);
        if (passed < 0)
            return -1;
        *block = pending_.data();
        pending_ = pending_.subspan(static_cast<std::size_t>(passed));
        return passed;
    }

    std::uint64_t pulled = 0; // bytes of the entry read past its head

private:
    const Archive& api_;
    struct archive* outer_;
    std::span<const std::uint8_t> pending_;
    std::array<std::uint8_t, 64 * 1024> buffer_{};
};

// An entry looked at: its first bytes and what they tell.
struct Entry {
    std::string name;
    std::uint64_t size = 0;
    bool sizeKnown = false;
    std::vector<std::uint8_t> head; // its first kHeadSize bytes, or all of it
    bool ended = false;             // the head holds all of it
    std::uint64_t read = 0;         // bytes of its data read
    Kind kind = Kind::Other;
    Format format = Format::Raw;
    std::string why;                 // Refused: the error
    std::vector<std::uint8_t> start; // Compressed: the decompressed start
    std::string streamError;         // Compressed: why its stream ended early, if it did
};

class Walk {
public:
    Walk(const Archive& api, ContainerFile& file, const SourceOptions& options,
         DiskVisitor& visitor)
        : api_(api), file_(file), options_(options), visitor_(visitor),
          input_(file.fd.get(), file.size), reader_(api) {
        input_.watch = [this](std::uint64_t offset) {
            return extracting_ || visitor_.progress({}, offset, input_.size());
        };
    }

    // Opens the archive of `format`, a compressed tar under `filter`.
    bool open(Format format, std::optional<Format> filter, std::string& error) {
        if (reader_.handle == nullptr) {
            error = "out of memory";
            return false;
        }
        struct archive* a = reader_.handle;
        bool chosen = true;
        switch (format) {
        case Format::Zip:
            chosen = api_.formatZip(a) == ARCHIVE_OK;
            break;
        case Format::SevenZip:
            chosen = api_.format7zip(a) == ARCHIVE_OK;
            break;
        case Format::Rar:
            chosen = api_.formatRar(a) == ARCHIVE_OK && api_.formatRar5(a) == ARCHIVE_OK;
            break;
        default:
            chosen = api_.formatTar(a) == ARCHIVE_OK;
            break;
        }
        if (filter)
            input_.bound.emplace(*filter);
        if (!chosen || (filter && !useFilter(api_, *filter, a))) {
            error = "this libarchive cannot read " + std::string(formatWords(format)) +
                    (filter ? " under " + std::string(formatWords(*filter)) : std::string());
            return false;
        }
        if (!reader_.open(input_)) {
            error = damage("cannot read it", false);
            return false;
        }
        return true;
    }

    bool run(std::string& error) {
        bool layersChecked = false;
        for (;;) {
            archive_entry* header = nullptr;
            const int status = api_.nextHeader(reader_.handle, &header);
            if (status == ARCHIVE_EOF)
                break;
            if (status < ARCHIVE_WARN) {
                error =
                    damage(entries_ == 0 ? "cannot read its entries"
                                         : "cannot read it past entry " + std::to_string(entries_));
                return false;
            }
            if (entries_ == options_.limits.entries) {
                error = "it holds more than " + std::to_string(entries_) +
                        " entries, and no more are looked at: take the disk image out of it "
                        "and name that";
                return false;
            }
            ++entries_;
            if (!layersChecked) {
                layersChecked = true;
                if (!oneFilterLayer(api_, reader_.handle)) {
                    error = "it holds a compressed stream inside, not a tar archive: decompress "
                            "it first";
                    return false;
                }
                const int base = api_.format(reader_.handle) & ARCHIVE_FORMAT_BASE_MASK;
                sevenZip_ = base == ARCHIVE_FORMAT_7ZIP;
                passingOverDecompresses_ = api_.filterCount(reader_.handle) > 1 || sevenZip_ ||
                                           base == ARCHIVE_FORMAT_RAR ||
                                           base == ARCHIVE_FORMAT_RAR_V5;
            }
            bool goOn = true;
            if (!look(header, goOn, error))
                return false;
            if (!goOn)
                return true;
        }
        if (file_.member) {
            error = "it holds no entry '" + *file_.member + "' (" + listing() + ")";
            return false;
        }
        if (images_ == 0) {
            error = "it holds no disk image (" + listing() + ")";
            if (!clonezilla_.empty())
                error += "; a Clonezilla image folder inside an archive is not looked into: take "
                         "'" +
                         clonezilla_ + "' out of it first";
            if (!nested_.empty())
                error += "; an archive inside an archive is not looked into: take '" + nested_ +
                         "' out of it first";
            return false;
        }
        return true;
    }

private:
    // The archive's failure, libarchive's words or our input's. Whether it is
    // encrypted is asked only of one opened (asked of an archive that failed
    // to open, libarchive 3.6.2 calls a format reader that is not there).
    std::string damage(const std::string& what, bool opened = true) const {
        if (input_.error == kCancelled)
            return std::string(kCancelled);
        if (!input_.error.empty())
            return what + ": " + input_.error;
        if (opened && api_.hasEncrypted(reader_.handle) > 0)
            return what + ": they are encrypted, and no password is asked for (take the disk "
                          "image out of it with the archive's own tool)";
        return what + " (damaged or cut short?): " + reader_.libraryError();
    }

    std::string listing() const {
        if (files_ == 0)
            return "no files";
        std::string list = std::to_string(files_) + (files_ == 1 ? " file: " : " files: ");
        for (std::size_t i = 0; i < listed_.size(); ++i)
            list += (i == 0 ? "" : ", ") + listed_[i];
        if (files_ > listed_.size())
            list += ", ...";
        return list;
    }

    // One entry. False: the archive cannot be read further; `goOn` false:
    // the visitor has what it wants.
    bool look(archive_entry* header, bool& goOn, std::string& error) {
        // Only regular files hold images: a hard link's data is read under
        // the name it was first stored with.
        if (api_.filetype(header) != AE_IFREG || api_.hardlink(header) != nullptr)
            return true;
        Entry entry;
        entry.name = entryName(api_, header);
        entry.sizeKnown = api_.sizeIsSet(header) != 0;
        entry.size = entry.sizeKnown ? static_cast<std::uint64_t>(api_.size(header)) : 0;
        const bool named = file_.member.has_value();
        ++files_;
        if (listed_.size() < kListed)
            listed_.push_back(entry.name);
        if (named && !sameEntry(entry.name, *file_.member))
            return passOver(entry, error);
        if (entry.sizeKnown && entry.size == 0)
            return true;
        if (api_.isEncrypted(header)) {
            // No disk image is smaller than a dump.
            if (!named && entry.sizeKnown && entry.size < kDumpSize)
                return true;
            return report(entry,
                          "it is encrypted, and no password is asked for: take it out "
                          "of the archive with the archive's own tool",
                          goOn) &&
                   passOver(entry, error);
        }
        entry.head.resize(kHeadSize);
        const la_ssize_t got = readEntryData(api_, reader_.handle, entry.head);
        if (got < 0)
            return damagedEntry(entry, goOn, error);
        entry.head.resize(static_cast<std::size_t>(got));
        entry.read = entry.head.size();
        entry.ended =
            entry.head.size() < kHeadSize || (entry.sizeKnown && entry.size == entry.head.size());
        if (!entry.sizeKnown && entry.ended) {
            entry.sizeKnown = true;
            entry.size = entry.head.size();
        }
        if (!count(entry.read, error))
            return false;
        if (!classify(entry, named, error))
            return false;
        switch (entry.kind) {
        case Kind::Other:
            return passOver(entry, error);
        case Kind::Nested:
            if (nested_.empty())
                nested_ = entry.name;
            return passOver(entry, error);
        case Kind::Refused:
            return report(entry, entry.why, goOn) && passOver(entry, error);
        default:
            break;
        }
        ++images_;
        if (!visitor_.wants(entry.name))
            return passOver(entry, error);
        FoundDisk found = open(entry, error);
        if (!found.disk && found.error.empty())
            return false; // the archive itself failed, or the user cancelled
        goOn = visitor_.found(std::move(found)) && !named;
        return !goOn || passOver(entry, error);
    }

    // An entry that may be a disk image, and cannot be read: its error.
    bool report(const Entry& entry, std::string why, bool& goOn) {
        ++images_;
        if (!visitor_.wants(entry.name))
            return true;
        goOn = visitor_.found({.source = file_.path,
                               .entry = entry.name,
                               .disk = nullptr,
                               .error = std::move(why)}) &&
               !file_.member;
        return true;
    }

    bool damagedEntry(Entry& entry, bool& goOn, std::string& error) {
        if (input_.error == kCancelled) {
            error = kCancelled;
            return false;
        }
        if (!input_.error.empty()) {
            error = "cannot read it at entry '" + entry.name + "': " + input_.error;
            return false;
        }
        return report(entry, "cannot read it (damaged?): " + reader_.libraryError(), goOn);
    }

    // Bytes of the archive's entries decompressed, against the bound.
    bool count(std::uint64_t bytes, std::string& error) {
        decompressed_ += bytes;
        if (decompressed_ <= options_.limits.decompressed)
            return true;
        error = "more than " + sizeText(options_.limits.decompressed) +
                " of its entries were decompressed, and no more are: take the disk image out "
                "of it and name that";
        return false;
    }

    // The rest of an entry, passed over: counted where that decompresses it.
    bool passOver(Entry& entry, std::string& error) {
        // libarchive 3.6.2 loses its place in a solid 7z when the first
        // entries of a block are passed over untouched ("Truncated 7-Zip file
        // body" at the next one read): a byte read of each keeps it.
        if (sevenZip_ && entry.read == 0 && (!entry.sizeKnown || entry.size > 0)) {
            std::uint8_t byte = 0;
            if (readEntryData(api_, reader_.handle, std::span(&byte, 1)) == 1)
                entry.read = 1;
        }
        if (!passingOverDecompresses_ || !entry.sizeKnown || entry.size <= entry.read)
            return true;
        return count(entry.size - entry.read, error);
    }

    // An entry that is a disk image not read: its error is said when it is met.
    static bool refuse(Entry& entry, std::string why) {
        entry.kind = Kind::Refused;
        entry.why = std::move(why);
        return true;
    }

    // Sets the entry's kind. False only when the archive cannot be read further.
    bool classify(Entry& entry, bool named, std::string& error) {
        const std::span<const std::uint8_t> head = entry.head;
        const auto tail = entry.ended ? head.last(std::min<std::size_t>(head.size(), kTailSize))
                                      : std::span<const std::uint8_t>{};
        const std::uint64_t size = entry.sizeKnown ? entry.size : UINT64_MAX;
        const Format format =
            named && options_.format ? *options_.format : detectFormat(head, tail, size);
        entry.format = format;
        const bool wholeSectors = entry.sizeKnown && entry.size % kSectorSize == 0;
        if (std::string_view(entry.name).ends_with(kHiddenData)) {
            if (named)
                return refuse(entry, std::string(kHiddenDataInside));
            if (clonezilla_.empty()) {
                const std::size_t slash = entry.name.rfind('/');
                clonezilla_ = slash == std::string::npos ? "." : entry.name.substr(0, slash);
            }
            return true;
        }
        if (named)
            return classifyNamed(entry, error);
        if (laterPart(entry.name))
            return true;
        switch (format) {
        case Format::Dump:
            // A split image's first part of 1,024 bytes is no dump (split -b 1K).
            if (namedAsFirstPart(entry.name))
                return refuse(entry, std::string(kFirstPartAlone) +
                                         "; a two-sector dump of its own is read as "
                                         "ARCHIVE//ENTRY with --format=dump");
            entry.kind = !isText(head) && (options_.secondOpinion == nullptr ||
                                           options_.secondOpinion(head).empty())
                             ? Kind::Dump
                             : Kind::Other;
            return true;
        case Format::Raw:
            if (plausibleRaw(head, wholeSectors, options_.secondOpinion))
                entry.kind = Kind::Raw;
            else if (head.size() < kMinimumImageSize && entry.ended && wholeSectors &&
                     namedAsFirstPart(entry.name) &&
                     (hasBootSignature(head) || blank(head.first(kSectorSize))))
                return refuse(entry, std::string(kFirstPartAlone));
            return true;
        default:
            break;
        }
        if (isCompressed(format))
            return classifyCompressed(entry, false, error);
        if (holdsFiles(format)) {
            entry.kind = Kind::Nested;
            return true;
        }
        if (isDiskFormat(format))
            return refuse(entry, refusal(format));
        entry.kind = refusal(format).empty() ? Kind::Container : Kind::Other;
        return true;
    }

    // A later part of a split set whose part before was met: passed over, its
    // sectors being the disk's further ones.
    bool laterPart(const std::string& name) {
        const std::size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        const auto part = partNameOf(std::string_view(name).substr(folder.size()));
        if (!part)
            return false;
        parts_.insert(name);
        const auto previous = previousPartName(*part);
        return previous && parts_.contains(folder + previous->name());
    }

    // An entry named as ARCHIVE//ENTRY: read as a file of its own is.
    bool classifyNamed(Entry& entry, std::string& error) {
        const Format format = entry.format;
        if (format == Format::Dump) {
            if (entry.size != kDumpSize)
                return refuse(entry, std::to_string(entry.size) +
                                         " bytes: a two-sector dump is exactly 1024");
            entry.kind = Kind::Dump;
            return true;
        }
        if (format == Format::Raw) {
            if (!options_.format) {
                if (std::string said = doubtAboutRaw(options_.secondOpinion, entry.head);
                    !said.empty())
                    return refuse(entry, said);
            }
            if (entry.head.size() < kMinimumImageSize)
                return refuse(
                    entry, std::to_string(entry.head.size()) +
                               " bytes: too small to hold sector 63 (a disk image needs at least "
                               "32256 bytes, a two-sector dump exactly 1024)" +
                               (namedAsFirstPart(entry.name) ? "; " + std::string(kFirstPartAlone)
                                                             : std::string()));
            entry.kind = Kind::Raw;
            return true;
        }
        if (format == Format::RawSplit)
            return refuse(entry, "raw+split image: " + std::string(kFirstPartAlone));
        if (isCompressed(format))
            return classifyCompressed(entry, true, error);
        if (holdsFiles(format))
            return refuse(
                entry, std::string(formatWords(format)) +
                           ": an archive inside an archive is not looked into: take it out first");
        if (!refusal(format).empty())
            return refuse(entry, refusal(format));
        entry.kind = Kind::Container;
        return true;
    }

    // A compressed stream inside the archive: one level, its start read
    // through a decompressor of its own that reads from the entry.
    bool classifyCompressed(Entry& entry, bool named, std::string& error) {
        EntryInput inner(api_, reader_.handle, entry.head);
        std::string why;
        const bool readable = readCompressedStart(api_, entry.format, inner, entry.start, why);
        entry.read += inner.pulled;
        if (!count(inner.pulled + entry.start.size(), error))
            return false;
        entry.streamError = inner.error;
        // Unread, it is not known to be a disk image unless it was named as one.
        if (!readable) {
            entry.kind = named ? Kind::Refused : Kind::Other;
            entry.why = std::string(formatName(entry.format)) + " image: " + why;
            return true;
        }
        const Format inside = detectDiskFormat(entry.start, {});
        if (!named && holdsFiles(inside)) {
            entry.kind = Kind::Nested;
            return true;
        }
        // Looking through, a disk image in it is one that might be read:
        // raw, or a container (which is then refused).
        const bool image = inside == Format::Raw
                               ? plausibleRaw(entry.start, true, options_.secondOpinion)
                               : refusal(inside).empty() || isDiskFormat(inside);
        if (!named && !image) {
            entry.kind = Kind::Other;
            return true;
        }
        // What compressedDisk refuses (a stream in the stream, a container,
        // an end before sector 63) it refuses when the image is opened.
        entry.kind = Kind::Compressed;
        return true;
    }

    // Opens an image entry. A disk, or an error for the entry; neither when
    // the archive itself failed or the user cancelled (`error` says which).
    FoundDisk open(Entry& entry, std::string& error) {
        const std::string subject = entrySubject(file_.path, entry.name);
        FoundDisk found{.source = file_.path, .entry = entry.name, .disk = nullptr, .error = {}};
        switch (entry.kind) {
        case Kind::Raw:
            found.disk = std::make_unique<RawDiskBackend>(
                std::make_unique<MemoryDisk>(std::move(entry.head)), subject);
            break;
        case Kind::Dump:
            found.disk = std::make_unique<TwoSectorDumpBackend>(
                std::make_unique<MemoryDisk>(std::move(entry.head)), subject);
            break;
        case Kind::Compressed: {
            auto disk = compressedDisk(std::move(entry.start), entry.streamError, found.error);
            if (disk)
                found.disk = std::make_unique<RawDiskBackend>(std::move(disk), subject,
                                                              DiskGeometry{}, entry.format);
            else
                found.error = std::string(formatName(entry.format)) + " image: " + found.error;
            break;
        }
        default: {
            OpenedFile file;
            if (!extract(entry, file, found.error, error))
                break;
            SourceOptions options = options_;
            options.archives = nullptr;
            if (!file_.member)
                options.format = std::nullopt;
            found.disk = openOpenedFile(std::move(file), subject, UniqueFd{}, found.error, options);
            break;
        }
        }
        return found;
    }

    // Takes the entry out into a file of no name, `file`. On failure
    // `entryError` says why (the entry's fault), or `error` does (the
    // archive's, or a cancel) and `entryError` stays empty.
    bool extract(Entry& entry, OpenedFile& file, std::string& entryError, std::string& error) {
        const std::uint64_t limit = options_.limits.extracted;
        const std::string folder = temporaryFolder();
        if (entry.sizeKnown && entry.size > limit) {
            entryError = sizeText(entry.size) +
                         ": an image in an archive is taken out to be read, "
                         "up to " +
                         sizeText(limit) + ": take it out of the archive yourself";
            return false;
        }
        std::string why;
        UniqueFd out = openTemporaryFile(folder, why);
        if (!out) {
            entryError = "cannot make a file to take it out into in " + folder + ": " + why;
            return false;
        }
        struct statvfs fs {};
        if (entry.sizeKnown && ::fstatvfs(out.get(), &fs) == 0 &&
            std::uint64_t{fs.f_bavail} * fs.f_frsize < entry.size) {
            entryError = "taking it out needs " + sizeText(entry.size) + " in " + folder +
                         ", which has " + sizeText(std::uint64_t{fs.f_bavail} * fs.f_frsize) +
                         " free: make room there, or set TMPDIR to a folder with more";
            return false;
        }
        extracting_ = true;
        const bool written = writeOut(entry, out.get(), limit, folder, entryError, error);
        extracting_ = false;
        if (!written)
            return false;
        // Read through a descriptor of its own that cannot write.
        UniqueFd readOnly(::open(descriptorPath(out.get()).c_str(), O_RDONLY | O_CLOEXEC));
        if (!readOnly) {
            entryError = "cannot reopen the file it was taken out into: " + errnoText(errno);
            return false;
        }
        return adoptDiskFile(std::move(readOnly), file, entryError);
    }

    bool writeOut(Entry& entry, int out, std::uint64_t limit, const std::string& folder,
                  std::string& entryError, std::string& error) {
        std::vector<std::uint8_t> chunk(1024 * 1024);
        std::span<const std::uint8_t> pending = entry.head;
        std::uint64_t written = 0;
        const std::uint64_t total = entry.sizeKnown ? entry.size : 0;
        for (;;) {
            while (!pending.empty()) {
                const ssize_t n = ::write(out, pending.data(), pending.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    entryError = "cannot take it out into " + folder + ": " + errnoText(errno);
                    return false;
                }
                pending = pending.subspan(static_cast<std::size_t>(n));
                written += static_cast<std::uint64_t>(n);
            }
            if (!visitor_.progress(entry.name, written, total)) {
                error = kCancelled;
                return false;
            }
            if (entry.ended)
                return true;
            const la_ssize_t got = readEntryData(api_, reader_.handle, chunk);
            if (got < 0) {
                if (!input_.error.empty()) {
                    error = input_.error == kCancelled
                                ? std::string(kCancelled)
                                : "cannot read it at entry '" + entry.name + "': " + input_.error;
                    return false;
                }
                entryError = "cannot read it (damaged?): " + reader_.libraryError();
                return false;
            }
            entry.read += static_cast<std::uint64_t>(got);
            if (got == 0)
                return true;
            if (written + static_cast<std::uint64_t>(got) > limit) {
                entryError = "it is larger than the " + sizeText(limit) +
                             " an image in an archive is taken out up to, to be read: take it "
                             "out of the archive yourself";
                return false;
            }
            if (!count(static_cast<std::uint64_t>(got), error))
                return false;
            pending = std::span(chunk).first(static_cast<std::size_t>(got));
        }
    }

    const Archive& api_;
    ContainerFile& file_;
    const SourceOptions& options_;
    DiskVisitor& visitor_;
    FileInput input_;
    ArchiveReader reader_;
    bool extracting_ = false;
    bool passingOverDecompresses_ = false;
    bool sevenZip_ = false;
    std::uint64_t entries_ = 0;
    std::uint64_t files_ = 0;
    std::uint64_t images_ = 0;
    std::uint64_t decompressed_ = 0;
    std::vector<std::string> listed_;
    std::string nested_;          // the first archive found inside
    std::string clonezilla_;      // the first Clonezilla folder found inside
    std::set<std::string> parts_; // the entries named as parts of a split image
};

// libarchive turns every name it reads into the locale's encoding as it
// reads it, and loses a name that encoding cannot hold (in the C locale,
// any name with a letter beyond ASCII that the archive says the encoding
// of: 7z's, RAR's, a zip's marked UTF-8). This thread reads archives in
// UTF-8 while the object lives, so every name comes out whole, whatever
// the user's locale.
class Utf8Names {
public:
    Utf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
        if (utf8_ != locale_t{})
            before_ = ::uselocale(utf8_);
    }
    ~Utf8Names() {
        if (utf8_ != locale_t{}) {
            ::uselocale(before_);
            ::freelocale(utf8_);
        }
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8_;
    locale_t before_ = locale_t{};
};

// A compressed stream at the top: a tar inside is looked through, anything
// else is a compressed raw image.
bool walkCompressed(const Archive& api, Format format, ContainerFile& file,
                    const SourceOptions& options, DiskVisitor& visitor, std::string& error) {
    const std::string prefix = std::string(formatName(format)) + " image: ";
    FileInput input(file.fd.get(), file.size, kMaxCompressedBytes, kNoSector63);
    std::vector<std::uint8_t> start;
    if (!readCompressedStart(api, format, input, start, error)) {
        error = prefix + error;
        return false;
    }
    if (detectDiskFormat(start, {}) == Format::Tar) {
        Walk walk(api, file, options, visitor);
        return walk.open(Format::Tar, format, error) && walk.run(error);
    }
    if (file.member) {
        error = "'" + file.path + "' is " + std::string(formatWords(format)) +
                " of a disk image, not of an archive: only an archive holds entries to be named "
                "after '//'";
        return false;
    }
    auto disk = compressedDisk(std::move(start), input.error, error);
    if (!disk) {
        error = prefix + error;
        return false;
    }
    (void)visitor.found({.source = file.path,
                         .entry = {},
                         .disk = std::make_unique<RawDiskBackend>(std::move(disk), file.path,
                                                                  DiskGeometry{}, format),
                         .error = {}});
    return true;
}

} // namespace

bool walkArchive(Format format, ContainerFile file, const SourceOptions& options,
                 DiskVisitor& visitor, std::string& error) {
    const Archive* api = archiveApi(error);
    if (api == nullptr)
        return false;
    const Utf8Names utf8;
    if (isCompressed(format))
        return walkCompressed(*api, format, file, options, visitor, error);
    Walk walk(*api, file, options, visitor);
    return walk.open(format, std::nullopt, error) && walk.run(error);
}

} // namespace vandrelle::images
