// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qcow.h"

#include "inflate.h"
#include "readers.h"

#include "sectors/byteorder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

namespace vandrelle::images {

namespace {

using Bytes = std::span<const std::uint8_t>;

// --- the headers ----------------------------------------------------------------

// qcow2, versions 2 and 3 (the fields from 72 on are version 3's).
constexpr std::size_t kBackingOffset = 8;
constexpr std::size_t kBackingSize = 16;
constexpr std::size_t kClusterBits = 20;
constexpr std::size_t kDiskSize = 24;
constexpr std::size_t kCryptMethod = 32;
constexpr std::size_t kL1Size = 36;
constexpr std::size_t kL1Offset = 40;
constexpr std::size_t kRefcountOffset = 48;
constexpr std::size_t kRefcountClusters = 56;
constexpr std::size_t kSnapshotCount = 60;
constexpr std::size_t kSnapshotsOffset = 64;
// Read only in version 3. In version 2 the header extensions already start at this byte.
constexpr std::size_t kIncompatible = 72;
constexpr std::size_t kAutoclear = 88;
constexpr std::size_t kRefcountOrder = 96;
constexpr std::size_t kHeaderLength = 100;
// A single byte, present only when the header is longer than 104 bytes. A shorter header counts as
// type 0, deflate.
constexpr std::size_t kCompressionType = 104;
constexpr std::size_t kVersion2Length = 72;
constexpr std::size_t kVersion3Length = 104; // without the compression type
constexpr std::size_t kHeaderRead = 112;     // with it and its padding

// qcow, version 1.
constexpr std::size_t kV1DiskSize = 24;
// One byte, like the L2 field after it, where qcow2 uses 32 bits.
constexpr std::size_t kV1ClusterBits = 32;
constexpr std::size_t kV1L2Bits = 33;
constexpr std::size_t kV1CryptMethod = 36;
// No field gives the number of L1 entries, so readQcowHeader works it out from the disk size.
constexpr std::size_t kV1L1Offset = 40;
constexpr std::size_t kV1Length = 48;

// Incompatible feature bits: an image that sets one a reader does not know
// cannot be read right without it.
constexpr std::uint64_t kDirty = 1 << 0; // refcounts may be stale: reads never use them
// Known, yet refused: featuresProblem turns away an image that sets it.
constexpr std::uint64_t kCorrupt = 1 << 1;
constexpr std::uint64_t kExternalData = 1 << 2;
constexpr std::uint64_t kCompressionBit = 1 << 3;
constexpr std::uint64_t kExtendedL2 = 1 << 4;
// A bit outside this mask, 0x1F, gets the image refused. Add a bit only together with the code
// that honours it, because a bit inside the mask passes that test without a word.
constexpr std::uint64_t kKnownIncompatible =
    kDirty | kCorrupt | kExternalData | kCompressionBit | kExtendedL2;
constexpr std::uint64_t kDataFileRaw = 1 << 1; // autoclear

constexpr std::uint32_t kExtensionEnd = 0;
constexpr std::uint32_t kExtensionBackingFormat = 0xE2792ACA;
constexpr std::uint32_t kExtensionFeatureNames = 0x6803F857;
constexpr std::uint32_t kExtensionDataFile = 0x44415441;
constexpr std::size_t kFeatureNameEntry = 48; // type, bit, 46 bytes of name

// The limits qemu holds images to when it opens them.
constexpr std::uint64_t kMaxL1Entries = 32 * 1024 * 1024 / 8;
constexpr std::uint32_t kMaxSnapshots = 65536;
// This limit also bounds what readText allocates before it has read a byte.
constexpr std::uint32_t kMaxBackingName = 1023;
constexpr std::uint32_t kMaxBackingFormat = 15;
constexpr std::uint32_t kMaxDataFileName = 4095;

// L1 and L2 entries of qcow2.
constexpr std::uint64_t kTableOffsetMask =
    0x00FFFFFFFFFFFE00; // L1: the L2 table's; L2: the cluster's
constexpr std::uint64_t kCompressedFlag = std::uint64_t{1} << 62;
// Looked at only for external data files, where a host offset of 0 can be a real cluster.
constexpr std::uint64_t kCopiedFlag = std::uint64_t{1} << 63;
// With subclusters this bit is not looked at: the bitmap in the entry's second word speaks
// instead.
constexpr std::uint64_t kZeroFlag = 1;
constexpr unsigned kSubclusters = 32;

// qcow's L2 entries.
constexpr std::uint64_t kV1CompressedFlag = std::uint64_t{1} << 63;

// qcow2 counts compressed lengths in these, and qcow's uncompressed clusters must start on a
// multiple of it.
constexpr std::uint64_t kSector = 512;

// The formats a qcow2 image may record for its backing file, as qemu names them.
constexpr std::pair<std::string_view, Format> kBackingFormats[] = {
    {"raw", Format::Raw},   {"qcow2", Format::Qcow2}, {"qcow", Format::Qcow},
    {"vmdk", Format::Vmdk}, {"vpc", Format::Vhd},     {"vhdx", Format::Vhdx},
    {"vdi", Format::Vdi},   {"bochs", Format::Bochs},
};

// The geometry locate() works from. The header readers check the bit counts before using the
// shifts below, and locate() does not check them again. With 64 KiB clusters and 8-byte entries,
// clusterBits is 16 and l2Bits 13, so l1Shift() is 29 and one L1 entry covers 512 MiB of disk.
struct Layout {
    unsigned version = 0;
    unsigned clusterBits = 0;
    unsigned l2Bits = 0;     // an L2 table has 2^l2Bits entries
    unsigned entryBytes = 8; // of an L2 entry; 16 with subclusters
    std::uint64_t size = 0;
    std::uint64_t l1Offset = 0;
    bool subclusters = false;
    bool externalData = false;
    // readQcowHeader leaves this default standing, as version 1 has no compression type field.
    Codec codec = Codec::Deflate;

    [[nodiscard]] std::uint64_t cluster() const { return std::uint64_t{1} << clusterBits; }
    [[nodiscard]] unsigned l1Shift() const { return clusterBits + l2Bits; }
};

// What readHeader hands to openQcowImage. `dataFile` survives only when the external data feature
// is on, so a non-empty name means that a second file must be opened.
struct Header {
    Layout layout;
    std::string backing;       // the backing file's name; empty: none
    std::string backingFormat; // as the image records it; empty: not recorded
    std::string dataFile;      // the external data file's name
};

// A 64-bit value has at most 16 hex digits, so the conversion cannot run out of room.
std::string hex(std::uint64_t value) {
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.begin(), digits.end(), value, 16).ptr;
    return "0x" + std::string(digits.begin(), end);
}

std::string damaged(std::string what) {
    return what + " (damaged)";
}

// Reads `out` from byte `at` of `file`, or says that `what` lies past its
// end, in `place` ("the file", "its data file 'x'").
bool readFrom(LinearDisk& file, std::uint64_t at, std::span<std::uint8_t> out,
              std::string_view what, std::string_view place, std::string& error) {
    // Compares without adding, as `at` may come from a damaged entry and the sum could wrap. In a
    // file of 1000 bytes, 16 bytes from 990 are refused because 1000 - 990 = 10 is less than 16.
    if (at > file.size() || file.size() - at < out.size()) {
        error = std::string(what) + " lies past the end of " + std::string(place) +
                " (cut short or damaged)";
        return false;
    }
    // The range was inside the file a moment ago, so an end met now is reported as the file having
    // shrunk.
    return readSucceeded(file.readAt(at, out, error), "the file shrank while it was read", error);
}

bool readHeaderPart(LinearDisk& file, std::uint64_t at, std::span<std::uint8_t> out,
                    std::string_view what, std::string& error) {
    return readFrom(file, at, out, what, "the file", error);
}

// Allocates the buffer before the range is checked, so `length` must be capped by the caller, as
// the kMax limits do for the names and the format.
bool readText(LinearDisk& file, std::uint64_t at, std::uint32_t length, std::string_view what,
              std::string& text, std::string& error) {
    std::vector<std::uint8_t> bytes(length);
    if (!readHeaderPart(file, at, bytes, what, error))
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// The header extensions that hold a name.
struct TextExtension {
    std::uint32_t type;
    std::uint32_t maxLength;
    std::string_view what;
    std::string Header::*field;
};
// readExtensions goes through this table: another extension that holds a name needs a row here and
// a field in Header.
constexpr TextExtension kTextExtensions[] = {
    {kExtensionBackingFormat, kMaxBackingFormat, "backing format", &Header::backingFormat},
    {kExtensionDataFile, kMaxDataFileName, "data file name", &Header::dataFile},
};

// Where the header extensions of interest lie.
struct Extensions {
    // 0 can stand for none, since the extensions start at byte 72 or later.
    std::uint64_t featureNames = 0; // offset of the feature name table; 0: none
    std::uint32_t featureNamesLength = 0;
};

// The header extensions from `at` up to `end` (the backing file's name, or
// the end of the first cluster).
bool readExtensions(LinearDisk& file, std::uint64_t at, std::uint64_t end, Header& header,
                    Extensions& found, std::string& error) {
    // Each round takes an 8-byte head (type and length), then the contents. The list may stop at
    // an end marker or simply by reaching `end`. Of two extensions of one type read here, the
    // later one wins.
    while (at < end) {
        if (end - at < 8) {
            error = damaged("its header extensions run past the space they have");
            return false;
        }
        std::array<std::uint8_t, 8> head{};
        if (!readHeaderPart(file, at, head, "its header extensions", error))
            return false;
        const std::uint32_t type = be32(head, 0);
        const std::uint32_t length = be32(head, 4);
        at += 8;
        if (type == kExtensionEnd)
            return true;
        // Tested before the contents are read or stepped over, so a length cannot carry the walk
        // into the backing file's name. It also keeps the table that featureNames allocates within
        // one cluster, at most 2 MiB.
        if (length > end - at) {
            error = damaged("its header extension " + hex(type) + " runs past the space it has");
            return false;
        }
        // Only the place is noted, since the table is read just when an unknown feature has to be
        // named.
        if (type == kExtensionFeatureNames) {
            found.featureNames = at;
            found.featureNamesLength = length;
        }
        // Bitmaps, the encryption header, and what qemu may add are not needed to read.
        for (const TextExtension& text : kTextExtensions) {
            if (type != text.type)
                continue;
            if (length > text.maxLength) {
                error = damaged("its " + std::string(text.what) + " is too long");
                return false;
            }
            // The row's member pointer picks which string of `header` is filled.
            if (!readText(file, at, length, "its " + std::string(text.what), header.*text.field,
                          error))
                return false;
        }
        // Contents are padded to a multiple of 8, so a length of 13 moves on by 16. The padding
        // may carry `at` past `end`, which the loop condition takes as the end of the list.
        at += (std::uint64_t{length} + 7) & ~std::uint64_t{7};
    }
    return true;
}

// The incompatible features in `bits`, each with the name the image's own
// table gives it, where it gives one.
std::string featureNames(LinearDisk& file, const Extensions& found, std::uint64_t bits) {
    std::vector<std::uint8_t> table(found.featureNamesLength);
    std::string ignored; // without the table, the bits are named by number alone
    // A table that is absent or unreadable is no error of its own: the image is being refused for
    // its features anyway.
    if (found.featureNames == 0 ||
        !readHeaderPart(file, found.featureNames, table, "its feature names", ignored))
        table.clear();
    std::string names;
    for (unsigned bit = 0; bit < 64; ++bit) {
        // Bits 0x60 give "bit 5, bit 6", each followed by its name where the table has one.
        if ((bits >> bit & 1) == 0)
            continue;
        names += names.empty() ? "bit " : ", bit ";
        names += std::to_string(bit);
        // Steps by whole entries and leaves out an incomplete last one, so the indexing below
        // stays inside the table.
        for (std::size_t e = 0; e + kFeatureNameEntry <= table.size(); e += kFeatureNameEntry) {
            // Type 0 marks the incompatible bits. Other kinds of feature number their bits from 0
            // as well, and their names must not be taken for these.
            if (table[e] != 0 || table[e + 1] != bit)
                continue;
            const auto name = Bytes(table).subspan(e + 2, kFeatureNameEntry - 2);
            // A name that fills its 46 bytes has no NUL; `stop` is then the end of the field.
            const auto stop = std::ranges::find(name, std::uint8_t{0});
            names += " ('" + std::string(name.begin(), stop) + "')";
            break;
        }
    }
    return names;
}

std::string encryptedText(std::string_view how) {
    return "it is encrypted (" + std::string(how) +
           "); encrypted images are not read: make a decrypted copy with 'qemu-img convert' and "
           "its passphrase";
}

// Checks a table of `count` entries of `entryBytes` at `offset`: on a cluster
// boundary and inside the file.
std::string tableProblem(std::string_view what, std::uint64_t offset, std::uint64_t count,
                         std::uint64_t entryBytes, std::uint64_t cluster, std::uint64_t fileSize) {
    // Offset 0 is a multiple of the cluster size too, but the header lies there, so it needs a
    // test of its own.
    if (offset == 0 || offset % cluster != 0)
        return damaged("its " + std::string(what) + " is not on a cluster boundary");
    // Divides the space left instead of multiplying the count, which could overflow. From offset
    // 65536 in a file of 196608 bytes, 131072 bytes are left, room for 16384 entries of 8 bytes.
    if (offset > fileSize || (fileSize - offset) / entryBytes < count)
        return "its " + std::string(what) + " runs past the end of the file (cut short or damaged)";
    return {};
}

// What the feature bits and fields of a qcow2 header ask that cannot be
// read, or empty; fills in the layout's features. `found` holds what the header
// extensions gave.
std::string featuresProblem(LinearDisk& file, Bytes h, std::uint64_t headerLength,
                            const Extensions& found, bool hasBacking, Header& header) {
    // Version 2 has no feature fields, so both words count as 0 and no feature is on.
    const std::uint64_t incompatible = header.layout.version == 3 ? be64(h, kIncompatible) : 0;
    const std::uint64_t autoclear = header.layout.version == 3 ? be64(h, kAutoclear) : 0;
    // The names come from the image's own table, which is why the extensions are read before this
    // function is called.
    if (const std::uint64_t unknown = incompatible & ~kKnownIncompatible; unknown != 0)
        return "it needs features this reader does not know (incompatible " +
               featureNames(file, found, unknown) + "); such images are not read";
    // There is no decryption in this reader; without this refusal it would hand out ciphertext as
    // the disk's data.
    switch (be32(h, kCryptMethod)) {
    case 0:
        break;
    case 1:
        return encryptedText("AES, qcow2's own");
    case 2:
        return encryptedText("LUKS");
    default:
        return damaged("its encryption method " + std::to_string(be32(h, kCryptMethod)) +
                       " is not one qcow2 has");
    }
    // qemu sets this when it finds its own tables inconsistent; what they
    // say may then be wrong in ways no check here would notice.
    if (incompatible & kCorrupt)
        return "qemu has marked it corrupt (it found its tables inconsistent), so it is not "
               "read: repair a copy with 'qemu-img check -r all' and read that";
    Layout& layout = header.layout;
    // When the header claims more than 104 bytes, readQcow2Header has already checked that the
    // file holds them, so `h` reaches this byte.
    const unsigned compression = headerLength > kCompressionType ? h[kCompressionType] : 0;
    // They must agree both ways: type 0 with the bit set is refused just as type 1 without it.
    if ((compression != 0) != ((incompatible & kCompressionBit) != 0))
        return damaged("its compression type and the feature bit that announces it disagree");
    if (compression > 1)
        return "its clusters are compressed by a method this reader does not know "
               "(compression type " +
               std::to_string(compression) + "); such images are not read";
    layout.codec = compression == 1 ? Codec::Zstd : Codec::Deflate;
    layout.subclusters = (incompatible & kExtendedL2) != 0;
    // 16 KiB split into 32 gives 512 bytes, one sector; a smaller cluster would have subclusters
    // of less than a sector.
    if (layout.subclusters && layout.clusterBits < 14)
        return damaged("it has subclusters in clusters smaller than 16 KiB");
    layout.externalData = (incompatible & kExternalData) != 0;
    // A name recorded without the feature bit is dropped, because openQcowImage opens a data file
    // whenever this string is not empty.
    if (!layout.externalData)
        header.dataFile.clear();
    else if (header.dataFile.empty())
        return damaged("it keeps its data in an external data file, but does not name it");
    if ((autoclear & kDataFileRaw) && !layout.externalData)
        return damaged("it calls its data file raw, but has no data file");
    // A raw data file is meant to read as the whole disk on its own, which it could not do if some
    // bytes came from a backing file.
    if ((autoclear & kDataFileRaw) && hasBacking)
        return damaged("it has both a raw data file and a backing file");
    return {};
}

// What is wrong with where a qcow2 header puts its tables, or empty; fills
// in the layout's size and L1 table.
std::string tablesProblem(Bytes h, std::uint64_t fileSize, Layout& layout) {
    const std::uint64_t cluster = layout.cluster();
    layout.size = be64(h, kDiskSize);
    layout.entryBytes = layout.subclusters ? 16 : 8;
    // An L2 table fills one cluster: 64 KiB hold 8192 entries of 8 bytes (2^13) or 4096 of 16
    // (2^12). This must be set before l1Shift() is used below.
    layout.l2Bits = layout.clusterBits - (layout.subclusters ? 4 : 3);
    const unsigned shift = layout.l1Shift();
    // Rounds up without adding to the size, which could overflow. With a shift of 29, a disk of 1
    // GiB needs 2 entries, and one a single byte larger needs 3.
    const std::uint64_t needed =
        (layout.size >> shift) + ((layout.size & ((std::uint64_t{1} << shift) - 1)) != 0);
    const std::uint32_t l1Entries = be32(h, kL1Size);
    // Thanks to this, locate() can index the table with an offset below the disk size and not test
    // the index again.
    if (l1Entries < needed)
        return damaged("its L1 table is too small for its disk size");
    if (l1Entries > kMaxL1Entries)
        return damaged("its L1 table is larger than qemu allows");
    layout.l1Offset = be64(h, kL1Offset);
    std::string problem;
    // Only a disk of size 0 gets here with no entries, and no read of such a disk reaches the
    // table, so its offset is not judged.
    if (l1Entries > 0)
        problem = tableProblem("L1 table", layout.l1Offset, l1Entries, 8, cluster, fileSize);
    // The header counts this table in clusters, hence the cluster size in the place of the entry
    // size.
    if (problem.empty())
        problem = tableProblem("refcount table", be64(h, kRefcountOffset),
                               be32(h, kRefcountClusters), cluster, cluster, fileSize);
    const std::uint32_t snapshots = be32(h, kSnapshotCount);
    if (problem.empty() && snapshots > kMaxSnapshots)
        problem = damaged("it lists more snapshots than qemu allows");
    // Only the start is tested, as one entry of one byte: the header gives the number of
    // snapshots, not the table's length.
    if (problem.empty() && snapshots > 0)
        problem =
            tableProblem("snapshot table", be64(h, kSnapshotsOffset), 1, 1, cluster, fileSize);
    return problem;
}

bool readQcow2Header(LinearDisk& file, Bytes h, Header& header, std::string& error) {
    Layout& layout = header.layout;
    layout.version = be32(h, 4);
    // Has to come before the field reads below, which reach byte 71 in version 2 and byte 103 in
    // version 3.
    if (h.size() < (layout.version == 2 ? kVersion2Length : kVersion3Length)) {
        error = "its header is cut short";
        return false;
    }
    layout.clusterBits = be32(h, kClusterBits);
    // Tested before cluster() is called: the field is 32 bits wide, and a shift by 64 or more is
    // undefined.
    if (layout.clusterBits < 9 || layout.clusterBits > 21) {
        error = damaged("its cluster size, 2^" + std::to_string(layout.clusterBits) +
                        " bytes, is not one qcow2 has (512 bytes to 2 MiB)");
        return false;
    }
    const std::uint64_t cluster = layout.cluster();
    std::uint64_t headerLength = kVersion2Length;
    if (layout.version == 3) {
        headerLength = be32(h, kHeaderLength);
        if (headerLength < kVersion3Length || headerLength > cluster) {
            error = damaged("its header length " + std::to_string(headerLength) +
                            (headerLength > cluster ? " is more than its first cluster"
                                                    : " is less than a version 3 header's"));
            return false;
        }
        if (headerLength > file.size()) {
            error = "its header is cut short";
            return false;
        }
        // The field is an exponent: 6 stands for 2^6 = 64 bits.
        if (be32(h, kRefcountOrder) > 6) {
            error = damaged("its refcounts are wider than 64 bits");
            return false;
        }
    }
    // The header extensions end where the backing file's name starts, which
    // lies in the first cluster too.
    const std::uint64_t backingOffset = be64(h, kBackingOffset);
    const std::uint32_t backingSize = be32(h, kBackingSize);
    // The order of the tests matters: the subtraction is reached only when the offset is at most
    // one cluster. The name may end exactly where the cluster does.
    if (backingOffset != 0 && (backingSize > kMaxBackingName || backingOffset > cluster ||
                               cluster - backingOffset < backingSize)) {
        error = damaged("its backing file's name is too long or lies outside its first cluster");
        return false;
    }
    // An offset with a length of 0 still marks the end of the extensions, but names no backing
    // file.
    const bool hasBacking = backingOffset != 0 && backingSize != 0;
    Extensions found;
    if (!readExtensions(file, headerLength, backingOffset != 0 ? backingOffset : cluster, header,
                        found, error))
        return false;
    // Features come before tables, because tablesProblem needs to know about subclusters to get
    // the size of an L2 entry.
    error = featuresProblem(file, h, headerLength, found, hasBacking, header);
    if (error.empty())
        error = tablesProblem(h, file.size(), layout);
    if (!error.empty())
        return false;
    return !hasBacking || readText(file, backingOffset, backingSize, "its backing file's name",
                                   header.backing, error);
}

bool readQcowHeader(LinearDisk& file, Bytes h, Header& header, std::string& error) {
    Layout& layout = header.layout;
    layout.version = 1;
    if (h.size() < kV1Length) {
        error = "its header is cut short";
        return false;
    }
    switch (be32(h, kV1CryptMethod)) {
    case 0:
        break;
    case 1:
        error = encryptedText("AES, qcow's own");
        return false;
    default:
        error = damaged("its encryption method " + std::to_string(be32(h, kV1CryptMethod)) +
                        " is not one qcow has");
        return false;
    }
    layout.clusterBits = h[kV1ClusterBits];
    layout.l2Bits = h[kV1L2Bits];
    // Both bit counts come from single bytes and could add up to 510, so both are tested before
    // l1Shift() is used.
    if (layout.clusterBits < 9 || layout.clusterBits > 16) {
        error = damaged("its cluster size, 2^" + std::to_string(layout.clusterBits) +
                        " bytes, is not one qcow has (512 bytes to 64 KiB)");
        return false;
    }
    // 2^6 entries of 8 bytes take 512 bytes, and 2^13 take 64 KiB.
    if (layout.l2Bits < 6 || layout.l2Bits > 13) {
        error = damaged("its L2 tables are not 512 bytes to 64 KiB long");
        return false;
    }
    layout.size = be64(h, kV1DiskSize);
    layout.l1Offset = be64(h, kV1L1Offset);
    const unsigned shift = layout.l1Shift();
    // The length of the L1 table, rounded up. With 4 KiB clusters and 512 entries in an L2 table,
    // one L1 entry covers 2 MiB, so a disk of 5 MiB needs 3.
    const std::uint64_t entries =
        (layout.size >> shift) + ((layout.size & ((std::uint64_t{1} << shift) - 1)) != 0);
    const std::uint64_t fileSize = file.size();
    // Unlike qcow2's, this table is not required to start on a cluster boundary.
    if (layout.l1Offset > fileSize || (fileSize - layout.l1Offset) / 8 < entries) {
        error = "its L1 table runs past the end of the file (cut short or damaged)";
        return false;
    }
    const std::uint64_t backingOffset = be64(h, kBackingOffset);
    const std::uint32_t backingSize = be32(h, kBackingSize);
    if (backingOffset == 0)
        return true;
    if (backingSize > kMaxBackingName) {
        error = damaged("its backing file's name is too long");
        return false;
    }
    // The name is not tied to the first cluster here; the range check inside readText is what
    // keeps it in the file.
    return readText(file, backingOffset, backingSize, "its backing file's name", header.backing,
                    error);
}

bool readHeader(LinearDisk& file, Header& header, std::string& error) {
    std::array<std::uint8_t, kHeaderRead> bytes{};
    // A file smaller than the buffer gives a shorter span, and the version readers go by its
    // length to find a header cut short.
    const auto h = std::span(bytes).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), bytes.size())));
    // The magic number and the version, both read below, take up these 8 bytes.
    if (h.size() < 8) {
        error = "its header is cut short";
        return false;
    }
    if (!readSucceeded(file.readAt(0, h, error), "the file shrank while it was read", error))
        return false;
    if (be32(h, 0) != 0x514649FB) { // "QFI\xfb"
        error = "it is not a qcow or qcow2 image";
        return false;
    }
    switch (be32(h, 4)) {
    case 1:
        return readQcowHeader(file, h, header, error);
    case 2:
    case 3:
        return readQcow2Header(file, h, header, error);
    default:
        error = "its version " + std::to_string(be32(h, 4)) + " is not read (only 1, 2 and 3)";
        return false;
    }
}

// --- the disk ---------------------------------------------------------------------

// What the disk holds from an offset on, for `length` bytes.
enum class Held : std::uint8_t {
    Nothing,    // never written here: the backing file's bytes, or zeros
    Zeros,      // written as zeros
    Data,       // stored as they are, from `host` on
    Compressed, // in the compressed cluster at `host`, of at most `stored` bytes
};

// What locate() tells fill() about one stretch of the disk. `length` counts from the offset asked
// about and is at least 1, so readAt() moves on in each round. For Data, `host` already includes
// the position within the cluster; for Compressed it is where the compressed bytes start; for
// Nothing and Zeros fill() does not use it.
struct Extent {
    Held held = Held::Nothing;
    std::uint64_t length = 0;
    std::uint64_t host = 0;
    std::uint64_t stored = 0;
};

std::string forByte(std::string_view what, std::uint64_t offset) {
    return std::string(what) + " for disk byte " + std::to_string(offset);
}

// The disk behind a checked header. readAt() splits a request into extents: locate() goes from the
// L1 entry to the L2 entry for each, and fill() fetches the bytes. A data file and a backing file
// must be set before the first read. Reads change cluster_ without a lock, so calls on one disk
// must not overlap.
class QcowDisk final : public LinearDisk {
public:
    QcowDisk(std::unique_ptr<LinearDisk> file, const Layout& layout)
        : file_(std::move(file)), layout_(layout) {}

    // From then on fill() takes uncompressed clusters from `data`, while the L1 and L2 tables are
    // still read from file_.
    void setDataFile(std::unique_ptr<LinearDisk> data, const std::string& name) {
        data_ = std::move(data);
        dataPlace_ = "its data file '" + name + "'";
    }
    void setBacking(std::unique_ptr<LinearDisk> backing, const std::string& name) {
        // The name serves only the errors that fill() reports.
        backing_ = std::move(backing);
        backingName_ = name;
    }

    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override {
        // A request that reaches past the end is refused whole, before a byte of `out` is written.
        if (offset > layout_.size || layout_.size - offset < out.size())
            return ReadStatus::End;
        // Under an L2 table with 64 KiB clusters, 1024 bytes from offset 65024 take two rounds of
        // 512. An error in a later round leaves the earlier part of `out` filled.
        while (!out.empty()) {
            Extent extent;
            if (!locate(offset, extent, error))
                return ReadStatus::Error;
            const auto part = out.first(
                static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), extent.length)));
            if (!fill(offset, extent, part, error))
                return ReadStatus::Error;
            out = out.subspan(part.size());
            offset += part.size();
        }
        return ReadStatus::Ok;
    }

    [[nodiscard]] std::uint64_t size() const override { return layout_.size; }

private:
    bool locate(std::uint64_t offset, Extent& extent, std::string& error) {
        // With 64 KiB clusters and 8-byte entries, offset 0x20012345 has L1 index 1 and L2 index
        // 1, lies 0x2345 into its cluster, and has 0xDCBB bytes left there.
        const std::uint64_t l1Index = offset >> layout_.l1Shift();
        // Past this L1 entry's share of the disk, another L2 table takes over.
        const std::uint64_t shareEnd = (l1Index + 1) << layout_.l1Shift();
        std::array<std::uint8_t, 8> l1Entry{};
        // The L1 table was checked to lie inside the file.
        if (!readFrom(*file_, layout_.l1Offset + 8 * l1Index, l1Entry,
                      forByte("its L1 entry", offset), "the file", error))
            return false;
        // qcow stores a bare offset; qcow2 keeps flags in the same word, which the mask takes off.
        const std::uint64_t table =
            layout_.version == 1 ? be64(l1Entry, 0) : be64(l1Entry, 0) & kTableOffsetMask;
        // Without an L2 table nothing in this entry's whole share is stored, so the extent runs to
        // the end of the share and not just of the cluster.
        if (table == 0) {
            extent = {Held::Nothing, shareEnd - offset, 0, 0};
            return true;
        }
        if (layout_.version != 1 && table % layout_.cluster() != 0) {
            error = damaged(forByte("its L2 table", offset) + " is not on a cluster boundary");
            return false;
        }
        const std::uint64_t l2Index =
            (offset >> layout_.clusterBits) & ((std::uint64_t{1} << layout_.l2Bits) - 1);
        std::array<std::uint8_t, 16> l2Entry{};
        const auto entry = std::span(l2Entry).first(layout_.entryBytes);
        // qcow's table offsets are not masked: the first test keeps the sum in 64 bits.
        if (!readFrom(*file_, std::min(table, file_->size() + 1) + l2Index * layout_.entryBytes,
                      entry, forByte("its L2 entry", offset), "the file", error))
            return false;
        const std::uint64_t within = offset & (layout_.cluster() - 1);
        // entryOfQcow2 shortens this when there are subclusters.
        extent.length = layout_.cluster() - within;
        return layout_.version == 1 ? entryOfQcow(be64(entry, 0), offset, within, extent, error)
                                    : entryOfQcow2(entry, offset, within, extent, error);
    }

    bool entryOfQcow(std::uint64_t word, std::uint64_t offset, std::uint64_t within, Extent& extent,
                     std::string& error) const {
        if (word & kV1CompressedFlag) {
            // Below the flag in bit 63, the upper clusterBits bits are the length in bytes and the
            // rest is the offset. With 4 KiB clusters the shift is 51: bits 0 to 50 hold the
            // offset, bits 51 to 62 the length. The mask on the length also removes the flag.
            const unsigned shift = 63 - layout_.clusterBits;
            extent.held = Held::Compressed;
            extent.host = word & ((std::uint64_t{1} << shift) - 1);
            extent.stored = (word >> shift) & (layout_.cluster() - 1);
            return true;
        }
        if (word == 0) {
            extent.held = Held::Nothing;
            return true;
        }
        if (word % kSector != 0) {
            error = damaged(forByte("its cluster", offset) + " is not on a sector boundary");
            return false;
        }
        extent.held = Held::Data;
        extent.host = word + within;
        return true;
    }

    bool entryOfQcow2(Bytes entry, std::uint64_t offset, std::uint64_t within, Extent& extent,
                      std::string& error) const {
        const std::uint64_t word = be64(entry, 0);
        if (word & kCompressedFlag) {
            // Compressed data is never in an external data file: qemu cannot write it there.
            if (layout_.externalData) {
                error = damaged(forByte("its cluster", offset) +
                                " is compressed, which a cluster in a data file cannot be");
                return false;
            }
            // The offset takes bits 0 to 61 - (cluster bits - 8), the count of
            // 512-byte sectors after the first one the bits above, up to bit 61.
            const unsigned shift = 62 - (layout_.clusterBits - 8);
            // With 64 KiB clusters the shift is 54: the offset is in bits 0 to 53, the sector
            // count in bits 54 to 61.
            const std::uint64_t host = word & ((std::uint64_t{1} << shift) - 1);
            // Can fail only with clusters under 16 KiB, whose offset field is wider than 56 bits.
            if (host >> 56 != 0) {
                error =
                    damaged(forByte("its compressed cluster", offset) + " lies beyond any file");
                return false;
            }
            // The 1 added is the sector the data starts in, which the field does not count.
            const std::uint64_t sectors =
                ((word >> shift) & ((std::uint64_t{1} << (layout_.clusterBits - 8)) - 1)) + 1;
            extent.held = Held::Compressed;
            extent.host = host;
            // The data may start in the middle of its first sector, and the part before it does
            // not belong to it. For host 0x50123 and 3 sectors, 1536 - 291 leaves 1245 bytes, an
            // upper bound on the stream's length.
            extent.stored = sectors * kSector - (host % kSector);
            return true;
        }
        const std::uint64_t host = word & kTableOffsetMask;
        // In a data file, offset 0 is a cluster like any other; qemu marks it
        // as in use by the copied flag.
        const bool allocated = host != 0 || (layout_.externalData && (word & kCopiedFlag));
        Held held = Held::Nothing;
        if (!layout_.subclusters) {
            // The zero flag is tested first, since an entry can carry it and still keep an
            // allocated cluster.
            held = (word & kZeroFlag) ? Held::Zeros : allocated ? Held::Data : Held::Nothing;
        } else {
            // The entry's second word: the low 32 bits mark the subclusters in use, the high 32
            // those that read as zeros.
            const std::uint64_t bitmap = be64(entry, 8);
            const auto inUse = static_cast<std::uint32_t>(bitmap);
            const auto zeros = static_cast<std::uint32_t>(bitmap >> 32);
            // With 64 KiB clusters a subcluster is 2 KiB: byte 5000 of the cluster lies in number
            // 2, 904 bytes into it, with 1144 left.
            const std::uint64_t subcluster = layout_.cluster() / kSubclusters;
            const auto index = static_cast<unsigned>(within / subcluster);
            extent.length = subcluster - within % subcluster;
            // A subcluster cannot be both in use and zero, nor in use when no cluster is
            // allocated. The whole bitmap is tested, not just the bit for this offset.
            if ((inUse & zeros) != 0 || (!allocated && inUse != 0)) {
                error = damaged(forByte("its subcluster bitmap", offset) + " contradicts itself");
                return false;
            }
            held = (zeros >> index & 1)   ? Held::Zeros
                   : (inUse >> index & 1) ? Held::Data
                                          : Held::Nothing;
        }
        // Asked only of Data, the one outcome here whose host offset is read from.
        if (held == Held::Data && host % layout_.cluster() != 0) {
            error = damaged(forByte("its cluster", offset) + " is not on a cluster boundary");
            return false;
        }
        extent.held = held;
        extent.host = host + within;
        return true;
    }

    bool fill(std::uint64_t offset, const Extent& extent, std::span<std::uint8_t> out,
              std::string& error) {
        switch (extent.held) {
        case Held::Nothing:
            // The backing disk is asked for the same offset. backing_ is null when the image names
            // no backing file.
            if (readThrough(backing_.get(), offset, out, error) != ReadStatus::Ok) {
                error = "its backing file '" + backingName_ + "': " + error;
                return false;
            }
            return true;
        case Held::Zeros:
            std::ranges::fill(out, std::uint8_t{0});
            return true;
        case Held::Data:
            return data_ ? readFrom(*data_, extent.host, out, forByte("the data", offset),
                                    dataPlace_, error)
                         : readFrom(*file_, extent.host, out, forByte("its data", offset),
                                    "the file", error);
        case Held::Compressed:
            if (!inflated(offset, extent, error))
                return false;
            // readAt() has cut `out` to what is left of the cluster, so this range stays inside
            // cluster_.
            std::ranges::copy(
                Bytes(cluster_).subspan(static_cast<std::size_t>(offset & (layout_.cluster() - 1)),
                                        out.size()),
                out.begin());
            return true;
        }
        return false;
    }

    // Decompresses the cluster `extent` names into cluster_, unless it is
    // there already (sectors 62 and 63 most often share one).
    bool inflated(std::uint64_t offset, const Extent& extent, std::string& error) {
        // An empty cluster_ means that nothing is held; without that test the initial key {0, 0}
        // could match an entry.
        if (!cluster_.empty() && clusterAt_ == std::pair{extent.host, extent.stored})
            return true;
        // Emptied first, so a failure below cannot leave old bytes behind. The new cluster and its
        // key are stored only once decompression has succeeded.
        cluster_.clear();
        // An offset at or past the file's end keeps its full length, as the subtraction would
        // wrap; readFrom then judges the range.
        const std::uint64_t fileSize = file_->size();
        // qcow2 counts whole sectors, and the last may run past the file's
        // end; qcow gives the length exactly.
        const std::uint64_t length = layout_.version == 1 || extent.host >= fileSize
                                         ? extent.stored
                                         : std::min(extent.stored, fileSize - extent.host);
        // Bounded by the entry's own fields: at most twice the cluster size in qcow2 (128 KiB for
        // 64 KiB clusters), and less than one cluster in qcow.
        std::vector<std::uint8_t> stored(static_cast<std::size_t>(length));
        if (!readFrom(*file_, extent.host, stored, forByte("its compressed cluster", offset),
                      "the file", error))
            return false;
        std::vector<std::uint8_t> cluster(static_cast<std::size_t>(layout_.cluster()));
        std::string why;
        if (!decompressCluster(layout_.codec, stored, cluster, why)) {
            error = forByte("its compressed cluster", offset) + " " + why;
            return false;
        }
        cluster_ = std::move(cluster);
        clusterAt_ = {extent.host, extent.stored};
        return true;
    }

    std::unique_ptr<LinearDisk> file_;
    Layout layout_;
    std::unique_ptr<LinearDisk> data_; // the external data file, if any
    std::string dataPlace_;
    std::unique_ptr<LinearDisk> backing_;
    std::string backingName_;
    std::vector<std::uint8_t> cluster_; // the last cluster decompressed
    std::pair<std::uint64_t, std::uint64_t> clusterAt_{};
};

// Matches exactly. An empty name and an unknown one both give nullopt, so openQcowImage has to
// tell the two apart.
std::optional<Format> recordedFormat(std::string_view name) {
    for (const auto& [qemuName, format] : kBackingFormats) {
        if (name == qemuName)
            return format;
    }
    return std::nullopt;
}

} // namespace

// Runs for the SOURCE and again, by way of openParentDisk, for a qcow or qcow2 parent, so a chain
// is opened by recursion with `lineage` shared between the levels.
std::unique_ptr<LinearDisk> openQcowImage(std::unique_ptr<LinearDisk> file, std::string_view name,
                                          Lineage& lineage, std::string& error) {
    Header header;
    if (!readHeader(*file, header, error))
        return nullptr;
    // The header had to be read first, as the disk takes `file` over here. `header` holds its own
    // copies of the names used below.
    auto disk = std::make_unique<QcowDisk>(std::move(file), header.layout);
    if (!header.dataFile.empty()) {
        BesideFile data;
        std::string why;
        if (!openBeside(lineage.folder(), nameBeside(name, header.dataFile), data, why)) {
            error = "its data file '" + header.dataFile + "' cannot be opened: " + why;
            return nullptr;
        }
        disk->setDataFile(std::make_unique<FdDisk>(std::move(data.fd), data.size), header.dataFile);
    }
    if (header.backing.empty())
        return disk;
    const std::optional<Format> recorded = recordedFormat(header.backingFormat);
    // An unknown recorded format is an error, not a reason to guess. With none recorded,
    // openParentDisk goes by the file's content alone.
    if (!header.backingFormat.empty() && !recorded) {
        error = "its backing file '" + header.backing + "' is recorded as a " +
                header.backingFormat + " image, a format that cannot be read under it";
        return nullptr;
    }
    auto backing = openParentDisk(
        lineage, {name, header.backing, "backing file", recorded, header.backingFormat}, error);
    if (!backing)
        return nullptr;
    disk->setBacking(std::move(backing), header.backing);
    return disk;
}

std::unique_ptr<LinearDisk> openQcow(Format, ContainerFile& source, std::string& error) {
    // Needed only while the chain is opened; QcowDisk keeps no reference to it.
    Lineage lineage(source.folder.get());
    // Done before the descriptor is moved away, so that the guard knows the SOURCE itself when a
    // chain leads back to it.
    if (!lineage.guard().enter(source.fd.get(), error))
        return nullptr;
    return openQcowImage(std::make_unique<FdDisk>(std::move(source.fd), source.size), "", lineage,
                         error);
}

} // namespace vandrelle::images
