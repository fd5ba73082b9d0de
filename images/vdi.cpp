// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vdi.h"

#include "sectors/byteorder.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vandrelle {

namespace {

// Offsets in the header, version 1.
constexpr std::size_t kVersion = 0x44;
// The stored size counts from this field itself, so the checks compare it with an end offset less
// 0x48: 0x188 - 0x48 = 320 bytes for the fields up to kHeaderEnd, 0x1C8 - 0x48 = 384 with the
// UUIDs.
constexpr std::size_t kHeaderSize = 0x48; // of the part after the version
constexpr std::size_t kImageType = 0x4C;
constexpr std::size_t kBlockMapOffset = 0x154;
constexpr std::size_t kDataOffset = 0x158;
constexpr std::size_t kDiskSize = 0x170;
constexpr std::size_t kBlockSize = 0x178;
constexpr std::size_t kBlockExtra = 0x17C;
constexpr std::size_t kBlocks = 0x180;
constexpr std::size_t kBlocksAllocated = 0x184;
constexpr std::size_t kHeaderEnd = 0x188; // the fields above, and nothing after them
constexpr std::size_t kUuidCreate = 0x188;
constexpr std::size_t kUuidLinkage = 0x1A8; // a differencing image's parent's uuidCreate
constexpr std::uint32_t kSignature = 0xBEDA107F;
constexpr std::size_t kSignatureAt = 0x40;

constexpr std::uint32_t kTypeDynamic = 1;
constexpr std::uint32_t kTypeFixed = 2;
constexpr std::uint32_t kTypeUndo = 3;
constexpr std::uint32_t kTypeDifferencing = 4;

// Block map entries for blocks that hold no data.
constexpr std::uint32_t kUnallocated = 0xFFFFFFFF;
constexpr std::uint32_t kZeroBlock = 0xFFFFFFFE;

// Filled by layoutProblem() from the header. VdiDisk divides and subtracts with these values
// without testing them again, so a layout must pass that function before a disk is built on it.
struct VdiLayout {
    std::uint64_t mapOffset;
    std::uint64_t dataOffset;
    std::uint64_t diskSize;
    std::uint32_t blockSize;
    std::uint32_t blockExtra;
    std::uint32_t blocks;
};

// Presents the blocks as one linear disk. Each read is cut at block borders, and each piece is
// looked up in the block map, which sends it to the file, to zeros or to the parent.
class VdiDisk final : public LinearDisk {
public:
    VdiDisk(std::unique_ptr<LinearDisk> file, VdiLayout layout)
        : file_(std::move(file)), layout_(layout) {}

    // For differencing images only, and called before openVdi() hands the disk out. The name
    // serves error messages alone.
    void setParent(std::unique_ptr<LinearDisk> parent, const std::string& name) {
        parent_ = std::move(parent);
        parentName_ = name;
    }

    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override {
        // Compared by subtraction, because offset + out.size() could wrap around. A range that
        // runs even partly past the end is refused whole, before any byte of `out` is written.
        if (offset > layout_.diskSize || layout_.diskSize - offset < out.size())
            return ReadStatus::End;
        while (!out.empty()) {
            const std::uint64_t block = offset / layout_.blockSize;
            const std::uint64_t within = offset % layout_.blockSize;
            // With 1 MiB blocks, 1024 bytes at offset 0x1FFE00 give block 1 and within 0xFFE00, so
            // 512 bytes are read there; the next turn reads the other 512 from the start of block
            // 2.
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(out.size(), layout_.blockSize - within));
            if (!readInBlock(offset, static_cast<std::uint32_t>(block), within, out.first(n),
                             error))
                return ReadStatus::Error;
            out = out.subspan(n);
            offset += n;
        }
        return ReadStatus::Ok;
    }

    [[nodiscard]] std::uint64_t size() const override { return layout_.diskSize; }

private:
    // `block` lies below layout_.blocks: the disk size was checked against them.
    bool readInBlock(std::uint64_t offset, std::uint32_t block, std::uint64_t within,
                     std::span<std::uint8_t> out, std::string& error) {
        std::array<std::uint8_t, 4> entryBytes{};
        // The entry is fetched from the file for every piece and not kept, so memory use does not
        // grow with the map. layoutProblem() has checked that the whole map lies inside the file.
        if (!readFile(layout_.mapOffset + std::uint64_t{block} * 4, entryBytes, error))
            return false;
        const std::uint32_t entry = le32(entryBytes, 0);
        // A block never written is the parent's; one written as zeros is
        // zeros, whatever the parent holds there.
        if (entry == kUnallocated) {
            // The parent is asked at the offset on the disk, not at a place in this file: its own
            // block size and map may differ.
            if (readThrough(parent_.get(), offset, out, error) == ReadStatus::Ok)
                return true;
            error = "its parent '" + parentName_ + "': " + error;
            return false;
        }
        if (entry == kZeroBlock) {
            std::ranges::fill(out, std::uint8_t{0});
            return true;
        }
        // This has to follow the two tests above: the special entries are larger than any valid
        // data block number and would be reported as damage here.
        if (entry >= layout_.blocks) {
            error = "its block map sends block " + std::to_string(block) + " to data block " +
                    std::to_string(entry) + ", past its " + std::to_string(layout_.blocks) +
                    " blocks (damaged)";
            return false;
        }
        // dataOffset lies inside the file, so the first test keeps the sum in 64 bits.
        const std::uint64_t stride = std::uint64_t{layout_.blockSize} + layout_.blockExtra;
        const std::uint64_t fileSize = file_->size();
        // Data blocks lie `stride` bytes apart, each with its extra bytes ahead of its data. With
        // data from 2 MiB, 1 MiB blocks and no extra, entry 3 at within 512 gives 5 MiB + 512. An
        // entry whose block would start past the end of the file gets fileSize + 1, which the next
        // test is sure to refuse.
        const std::uint64_t at =
            entry > (fileSize - layout_.dataOffset) / stride
                ? fileSize + 1
                : layout_.dataOffset + entry * stride + layout_.blockExtra + within;
        // Only the bytes asked for must be in the file, so the readable part of a last block that
        // was cut short can still be read.
        if (at > fileSize || fileSize - at < out.size()) {
            error = "its block map sends block " + std::to_string(block) +
                    " past the end of the file (cut short or damaged)";
            return false;
        }
        return readFile(at, out, error);
    }

    bool readFile(std::uint64_t at, std::span<std::uint8_t> out, std::string& error) {
        return readSucceeded(file_->readAt(at, out, error), "the file ends early (cut short?)",
                             error);
    }

    std::unique_ptr<LinearDisk> file_;
    VdiLayout layout_;
    std::unique_ptr<LinearDisk> parent_; // a differencing image's; null otherwise
    std::string parentName_;
};

// Why the header cannot be read, or empty. Everything it lets through keeps
// every later offset computation inside 64 bits and the block map inside the file.
std::string layoutProblem(std::span<const std::uint8_t> h, std::uint64_t fileSize,
                          VdiLayout& layout) {
    // The major version is the upper half: 0x00010001 is 1.1.
    const std::uint32_t version = le32(h, kVersion);
    if (version >> 16 != 1)
        return "its header version " + std::to_string(version >> 16) + "." +
               std::to_string(version & 0xFFFF) + " is not read (only 1.x)";
    if (le32(h, kHeaderSize) < kHeaderEnd - kHeaderSize)
        return "its header is too short (damaged)";
    switch (le32(h, kImageType)) {
    case kTypeDynamic:
    case kTypeFixed:
        break;
    // openVdi() goes on to read the parent's UUID from beyond kHeaderEnd. Fixed and dynamic images
    // may have the shorter header, since no UUID is needed to read them.
    case kTypeDifferencing:
        if (le32(h, kHeaderSize) < kVdiHeaderWithUuids - kHeaderSize)
            return "its header is too short for a differencing image's (damaged)";
        break;
    case kTypeUndo:
        return "it is an undo image of an early VirtualBox, which records only the changes to "
               "another disk; these are not read: clone the disk into one image with VirtualBox "
               "('VBoxManage clonemedium')";
    default:
        return "its image type " + std::to_string(le32(h, kImageType)) +
               " is not fixed or dynamic (damaged?)";
    }
    layout.mapOffset = le32(h, kBlockMapOffset);
    layout.dataOffset = le32(h, kDataOffset);
    layout.diskSize = le64(h, kDiskSize);
    layout.blockSize = le32(h, kBlockSize);
    layout.blockExtra = le32(h, kBlockExtra);
    layout.blocks = le32(h, kBlocks);
    // readAt() divides by the block size.
    if (layout.blockSize == 0)
        return "its block size is 0 (damaged)";
    // The product of two 32-bit values fits in 64 bits. This is what keeps every block number in
    // readAt() below `blocks`, and so within the map and its 32-bit cast. A smaller disk is fine:
    // 9.5 MiB on ten 1 MiB blocks leaves part of the last one unused.
    if (layout.diskSize > std::uint64_t{layout.blocks} * layout.blockSize)
        return "its disk size is larger than its " + std::to_string(layout.blocks) +
               " blocks (damaged)";
    // A test of consistency only: the count is not kept in the layout, and reads go by the map.
    if (le32(h, kBlocksAllocated) > layout.blocks)
        return "more blocks are allocated than it has (damaged)";
    // Four bytes an entry: a map at 512 in a file of 1536 bytes has room for 256 blocks. The first
    // test keeps the subtraction from wrapping.
    if (layout.mapOffset > fileSize || (fileSize - layout.mapOffset) / 4 < layout.blocks)
        return "its block map runs past the end of the file (cut short or damaged)";
    // readInBlock() subtracts this offset from the file size.
    if (layout.dataOffset > fileSize)
        return "its data starts past the end of the file (cut short or damaged)";
    return {};
}

} // namespace

std::unique_ptr<LinearDisk> openVdi(std::unique_ptr<LinearDisk> file, std::string& error,
                                    const VdiParentOpener& openParent) {
    // `h` is a view of the first 0x188 bytes only, so that a fixed or dynamic image is not asked
    // for UUIDs it may lack.
    std::array<std::uint8_t, kVdiHeaderWithUuids> header{};
    const auto h = std::span(header).first(kHeaderEnd);
    if (!readSucceeded(file->readAt(0, h, error),
                       "the file is too short for its header (cut short?)", error))
        return nullptr;
    VdiLayout layout{};
    error = layoutProblem(h, file->size(), layout);
    if (!error.empty())
        return nullptr;
    if (le32(h, kImageType) != kTypeDifferencing)
        return std::make_unique<VdiDisk>(std::move(file), layout);
    if (!openParent) {
        error = "it is a differencing VDI, which records only the changes to its parent, and "
                "this program reads no parents";
        return nullptr;
    }
    // The remaining 64 bytes land behind those already read, which lets the header offsets index
    // the whole array.
    if (!readSucceeded(file->readAt(kHeaderEnd, std::span(header).subspan(kHeaderEnd), error),
                       "the file is too short for its header (cut short?)", error))
        return nullptr;
    VdiUuid linkage{};
    std::copy_n(header.begin() + kUuidLinkage, linkage.size(), linkage.begin());
    std::string name;
    // The parent is opened in full, its own ancestors included if it has any, before this disk
    // exists. Its failure fails the child, with the opener's message passed on unchanged.
    auto parent = openParent(linkage, name, error);
    if (!parent)
        return nullptr;
    auto disk = std::make_unique<VdiDisk>(std::move(file), layout);
    disk->setParent(std::move(parent), name);
    return disk;
}

// The length is tested first, as the other tests read inside `head`. The image type is not looked
// at, so a differencing image can be found as a parent too.
std::optional<VdiUuid> vdiCreationUuid(std::span<const std::uint8_t> head) {
    if (head.size() < kVdiHeaderWithUuids || le32(head, kSignatureAt) != kSignature ||
        le32(head, kVersion) >> 16 != 1 ||
        le32(head, kHeaderSize) < kVdiHeaderWithUuids - kHeaderSize)
        return std::nullopt;
    VdiUuid uuid{};
    std::copy_n(head.begin() + kUuidCreate, uuid.size(), uuid.begin());
    return uuid;
}

std::string vdiUuidText(const VdiUuid& u) {
    // VirtualBox stores the first three fields little-endian.
    std::array<char, 40> text{};
    // Stored bytes b3 de 2f 2a thus come out as "2a2fdeb3", while the last two groups keep their
    // stored order. The text takes 36 characters and a terminator.
    std::snprintf(text.data(), text.size(),
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[3],
                  u[2], u[1], u[0], u[5], u[4], u[7], u[6], u[8], u[9], u[10], u[11], u[12], u[13],
                  u[14], u[15]);
    return text.data();
}

} // namespace vandrelle
