// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bochs.h"

#include "readers.h"

#include "sectors/byteorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

namespace vandrelle::images {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint64_t kSector = 512;

// --- redologs: growing images and undoable redologs ---------------------------

constexpr std::string_view kMagic{"Bochs Virtual HD Image\0", 23};
constexpr std::size_t kType = 32;    // 16 bytes, NUL-padded
constexpr std::size_t kSubtype = 48; // 16 bytes, NUL-padded
constexpr std::size_t kVersion = 64;
constexpr std::size_t kCatalog = 72;   // entries, each an extent's number in the file
constexpr std::size_t kBitmap = 76;    // bytes of an extent's bitmap, a bit a sector
constexpr std::size_t kExtent = 80;    // bytes of an extent's data
constexpr std::size_t kTimestamp = 84; // version 2; in version 1, padding before the size
constexpr std::size_t kDisk = 88;
constexpr std::uint64_t kRedologHeader = 512; // the catalog follows it
constexpr std::uint32_t kVersion1 = 0x00010000;
constexpr std::uint32_t kVersion2 = 0x00020000;
constexpr std::uint32_t kNotAllocated = 0xFFFFFFFF; // a catalog or page table entry

// The emulator names an undoable redolog after its base.
constexpr std::string_view kRedologSuffix = ".redolog";

// --- sparse images --------------------------------------------------------------

constexpr std::uint32_t kSparseMagic = 0x02468ACE;
constexpr std::size_t kSparseVersion = 4;
constexpr std::size_t kPageSize = 8;
constexpr std::size_t kPages = 12;
constexpr std::size_t kSparseDisk = 16;         // version 2 only
constexpr std::uint64_t kSparseHeader = 256;    // the page table follows it
constexpr std::uint64_t kMaxPageSize = 1 << 30; // past any the emulator writes (32 KiB)

std::string damaged(const std::string& what) {
    return what + " (damaged)";
}

std::string forSector(std::string_view what, std::uint64_t sector) {
    return std::string(what) + " for sector " + std::to_string(sector + 1);
}

// Reads `out` from byte `at` of `file`, or says that `what` lies past its end.
bool readFrom(LinearDisk& file, std::uint64_t at, std::span<std::uint8_t> out,
              const std::string& what, std::string& error) {
    if (at > file.size() || file.size() - at < out.size()) {
        error = what + " lies past the end of the file (cut short or damaged)";
        return false;
    }
    return readSucceeded(file.readAt(at, out, error), "the file shrank while it was read", error);
}

std::uint32_t readEntry(LinearDisk& file, std::uint64_t at, const std::string& what, bool& ok,
                        std::string& error) {
    std::array<std::uint8_t, 4> bytes{};
    ok = readFrom(file, at, bytes, what, error);
    return le32(bytes, 0);
}

// A NUL-padded name of a header; what follows a NUL is not part of it.
std::string headerText(Bytes h, std::size_t at, std::size_t length) {
    const Bytes text = h.subspan(at, length);
    return std::string(text.begin(), std::ranges::find(text, std::uint8_t{0}));
}

// The time stamp Bochs records of a base image: its time of modification in
// the FAT format (date in the high half, time in the low, two-second steps),
// in local time as the emulator writes it.
std::uint32_t fatTime(std::time_t when) {
    std::tm t{};
    if (::localtime_r(&when, &t) == nullptr || t.tm_year < 80)
        return 0;
    const auto date =
        static_cast<std::uint32_t>(t.tm_mday | (t.tm_mon + 1) << 5 | (t.tm_year - 80) << 9);
    const auto time = static_cast<std::uint32_t>(t.tm_sec / 2 | t.tm_min << 5 | t.tm_hour << 11);
    return date << 16 | time;
}

// "2024-03-05 14:22:10", as `touch -d` takes it.
std::string fatTimeText(std::uint32_t stamp) {
    const unsigned date = stamp >> 16, time = stamp & 0xFFFF;
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                  date >> 5 & 0xF, date & 0x1F, time >> 11, time >> 5 & 0x3F, (time & 0x1F) * 2);
    return text.data();
}

// Fills `out` from byte `offset` of a disk of `size` bytes in pieces that
// end where `unit` does, each by `piece(offset, part, error)`.
template <typename Piece>
ReadStatus readInPieces(std::uint64_t size, std::uint64_t unit, std::uint64_t offset,
                        std::span<std::uint8_t> out, std::string& error, Piece piece) {
    if (offset > size || size - offset < out.size())
        return ReadStatus::End;
    while (!out.empty()) {
        const auto part = out.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), unit - offset % unit)));
        if (!piece(offset, part, error))
            return ReadStatus::Error;
        out = out.subspan(part.size());
        offset += part.size();
    }
    return ReadStatus::Ok;
}

struct RedologLayout {
    std::uint64_t diskSize = 0;
    std::uint32_t catalog = 0; // entries
    std::uint64_t extentBytes = 0;
    std::uint64_t extentsAt = 0;  // the first extent's bitmap, after the catalog
    std::uint64_t bitmapSpan = 0; // the bitmap's whole sectors, before the extent's data
    std::uint64_t stride = 0;     // from one extent's bitmap to the next's
};

// A growing image (nothing under it: what was never written reads as zeros)
// or an undoable redolog over its base.
class RedologDisk final : public LinearDisk {
public:
    RedologDisk(std::unique_ptr<LinearDisk> file, const RedologLayout& layout)
        : file_(std::move(file)), layout_(layout) {}

    void setBase(std::unique_ptr<LinearDisk> base, const std::string& name) {
        base_ = std::move(base);
        baseName_ = name;
    }

    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override {
        return readInPieces(layout_.diskSize, kSector, offset, out, error,
                            [this](std::uint64_t at, auto part, std::string& why) {
                                return readSector(at, part, why);
                            });
    }

    [[nodiscard]] std::uint64_t size() const override { return layout_.diskSize; }

private:
    // `part` of a sector, from disk byte `offset` on.
    bool readSector(std::uint64_t offset, std::span<std::uint8_t> part, std::string& error) {
        const std::uint64_t sector = offset / kSector;
        std::uint64_t at = 0;
        bool held = false;
        if (!locate(sector, held, at, error))
            return false;
        if (held)
            return readFrom(*file_, at + offset % kSector, part, forSector("its data", sector),
                            error);
        if (readThrough(base_.get(), offset, part, error) == ReadStatus::Ok)
            return true;
        error = "its base image '" + baseName_ + "': " + error;
        return false;
    }

    // Whether the redolog holds `sector`, and where its bytes lie.
    bool locate(std::uint64_t sector, bool& held, std::uint64_t& at, std::string& error) {
        const std::uint64_t byte = sector * kSector;
        // Below the catalog's end: the disk size was checked against it.
        const std::uint64_t extent = byte / layout_.extentBytes;
        const std::uint64_t inExtent = byte % layout_.extentBytes / kSector;
        bool ok = false;
        const std::uint32_t entry = readEntry(*file_, kRedologHeader + 4 * extent,
                                              forSector("its catalog entry", sector), ok, error);
        if (!ok)
            return false;
        held = false;
        if (entry == kNotAllocated)
            return true;
        if (entry >= layout_.catalog) {
            error =
                damaged(forSector("its catalog", sector) + " names extent " +
                        std::to_string(entry) + ", past its " + std::to_string(layout_.catalog));
            return false;
        }
        // The extents start inside the file, so the test keeps the sum in 64 bits.
        const std::uint64_t fileSize = file_->size();
        if (entry > (fileSize - layout_.extentsAt) / layout_.stride) {
            error = forSector("its extent", sector) +
                    " lies past the end of the file (cut short or damaged)";
            return false;
        }
        const std::uint64_t bitmapAt = layout_.extentsAt + entry * layout_.stride;
        std::array<std::uint8_t, 1> bits{};
        if (!readFrom(*file_, bitmapAt + inExtent / 8, bits, forSector("its bitmap", sector),
                      error))
            return false;
        held = (bits[0] >> (inExtent % 8) & 1) != 0;
        at = bitmapAt + layout_.bitmapSpan + inExtent * kSector;
        return true;
    }

    std::unique_ptr<LinearDisk> file_;
    RedologLayout layout_;
    std::unique_ptr<LinearDisk> base_; // an undoable redolog's; null for a growing image
    std::string baseName_;
};

// What the emulator may put under an undoable redolog and is read here: a flat image.
constexpr Format kBaseFormats[] = {Format::Raw};

std::string withoutDirectory(std::string_view name) {
    const auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The flat base an undoable redolog named `name` lies over, checked against
// the size and the time stamp the redolog records for it.
std::unique_ptr<LinearDisk> openBase(Bytes h, const RedologLayout& layout, std::string_view name,
                                     Lineage& lineage, std::string& baseName, std::string& error) {
    const std::string file = withoutDirectory(name);
    if (file.size() <= kRedologSuffix.size() || !file.ends_with(kRedologSuffix)) {
        error = "it is an undoable redolog, which the emulator names after its base image with "
                "'.redolog' after it; this name does not end so, and the base cannot be told: "
                "name it after its base again";
        return nullptr;
    }
    baseName = file.substr(0, file.size() - kRedologSuffix.size());
    ParentImage base;
    if (!openParent(lineage.folder(), name, baseName, "base image", kBaseFormats, lineage.guard(),
                    base, error))
        return nullptr;
    const std::string what = "its base image '" + baseName + "'";
    if (base.file.size != layout.diskSize) {
        error = what + " holds " + std::to_string(base.file.size) +
                " bytes, but the redolog is of a disk of " + std::to_string(layout.diskSize) +
                ": it is not the redolog's base";
        return nullptr;
    }
    // Version 1 records no time stamp, and the emulator fills in a stamp of
    // 0 the first time it opens the pair.
    const std::uint32_t recorded = le32(h, kVersion) == kVersion2 ? le32(h, kTimestamp) : 0;
    struct stat st {};
    if (::fstat(base.file.fd.get(), &st) != 0) {
        error = what + ": " + errnoText(errno);
        return nullptr;
    }
    const std::uint32_t actual = fatTime(st.st_mtime);
    if (recorded != 0 && actual != recorded) {
        error = what + " was changed at " + fatTimeText(actual) +
                ", after the redolog was written over it at " + fatTimeText(recorded) +
                ", so the redolog may not fit it any more, and Bochs itself refuses the pair; "
                "if the base was only copied, give it its time back ('touch -d \"" +
                fatTimeText(recorded) + "\" " + baseName + "')";
        return nullptr;
    }
    return std::make_unique<FdDisk>(std::move(base.file.fd), base.file.size);
}

std::unique_ptr<LinearDisk> openRedolog(std::unique_ptr<LinearDisk> file, Bytes h,
                                        std::string_view name, Lineage& lineage,
                                        std::string& error) {
    const std::uint32_t version = le32(h, kVersion);
    if (version != kVersion1 && version != kVersion2) {
        error = "its version " + std::to_string(version >> 16) + "." +
                std::to_string(version & 0xFFFF) + " is not one Bochs writes (1.0 or 2.0)";
        return nullptr;
    }
    if (headerText(h, kType, 16) != "Redolog") {
        error = "it is not a redolog, the only type of Bochs image with this header";
        return nullptr;
    }
    const std::string subtype = headerText(h, kSubtype, 16);
    const bool undoable = subtype == "Undoable";
    if (subtype == "Volatile") {
        error = "it is a volatile redolog, which Bochs keeps only while it runs and leaves "
                "behind only when it stops abnormally: its changes were meant to be thrown "
                "away, and are not read; read its base image instead";
        return nullptr;
    }
    if (subtype != "Growing" && !undoable) {
        error = damaged("its subtype is not growing, undoable or volatile");
        return nullptr;
    }
    RedologLayout layout;
    layout.catalog = le32(h, kCatalog);
    const std::uint32_t bitmapBytes = le32(h, kBitmap);
    layout.extentBytes = le32(h, kExtent);
    layout.diskSize = le64(h, kDisk);
    if (layout.extentBytes == 0 || layout.extentBytes % kSector != 0) {
        error = damaged("its extents are not whole sectors");
        return nullptr;
    }
    if (std::uint64_t{bitmapBytes} * 8 < layout.extentBytes / kSector) {
        error = damaged("its bitmaps are too small for its extents");
        return nullptr;
    }
    if (layout.diskSize > std::uint64_t{layout.catalog} * layout.extentBytes) {
        error = damaged("its disk size is larger than its catalog holds");
        return nullptr;
    }
    layout.extentsAt = kRedologHeader + std::uint64_t{layout.catalog} * 4;
    if (layout.extentsAt > file->size()) {
        error = "its catalog runs past the end of the file (cut short or damaged)";
        return nullptr;
    }
    layout.bitmapSpan = (std::uint64_t{bitmapBytes} + kSector - 1) / kSector * kSector;
    layout.stride = layout.bitmapSpan + layout.extentBytes;
    auto disk = std::make_unique<RedologDisk>(std::move(file), layout);
    if (undoable) {
        std::string baseName;
        auto base = openBase(h, layout, name, lineage, baseName, error);
        if (!base)
            return nullptr;
        disk->setBase(std::move(base), baseName);
    }
    return disk;
}

struct SparseLayout {
    std::uint64_t diskSize = 0;
    std::uint64_t pageSize = 0;
    std::uint32_t pages = 0;
    std::uint64_t dataStart = 0; // the page table's end, rounded up to a whole page
};

class SparseDisk final : public LinearDisk {
public:
    SparseDisk(std::unique_ptr<LinearDisk> file, const SparseLayout& layout)
        : file_(std::move(file)), layout_(layout) {}

    [[nodiscard]] const SparseLayout& layout() const { return layout_; }

    void setParent(std::unique_ptr<LinearDisk> parent, const std::string& name) {
        parent_ = std::move(parent);
        parentName_ = name;
    }

    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override {
        return readInPieces(layout_.diskSize, layout_.pageSize, offset, out, error,
                            [this](std::uint64_t at, auto part, std::string& why) {
                                return readInPage(at, part, why);
                            });
    }

    [[nodiscard]] std::uint64_t size() const override { return layout_.diskSize; }

private:
    // `part` of a page, from disk byte `offset` on.
    bool readInPage(std::uint64_t offset, std::span<std::uint8_t> part, std::string& error) {
        // Below the page count: the disk size was checked against it.
        const std::uint64_t page = offset / layout_.pageSize;
        const std::uint64_t sector = offset / kSector;
        bool ok = false;
        const std::uint32_t entry = readEntry(*file_, kSparseHeader + 4 * page,
                                              forSector("its page table entry", sector), ok, error);
        if (!ok)
            return false;
        if (entry == kNotAllocated) {
            if (readThrough(parent_.get(), offset, part, error) == ReadStatus::Ok)
                return true;
            error = "its parent '" + parentName_ + "': " + error;
            return false;
        }
        const std::uint64_t fileSize = file_->size();
        const std::uint64_t at =
            layout_.dataStart > fileSize ||
                    entry > (fileSize - layout_.dataStart) / layout_.pageSize
                ? fileSize + 1
                : layout_.dataStart + entry * layout_.pageSize + offset % layout_.pageSize;
        return readFrom(*file_, at, part, forSector("its page", sector), error);
    }

    std::unique_ptr<LinearDisk> file_;
    SparseLayout layout_;
    std::unique_ptr<LinearDisk> parent_; // null: pages never written read as zeros
    std::string parentName_;
};

constexpr Format kSparseParentFormats[] = {Format::Bochs};

std::unique_ptr<SparseDisk> openSparse(std::unique_ptr<LinearDisk> file, std::string_view name,
                                       Lineage& lineage, std::string& error);

// The emulator stacks `disk1` on `disk0`: a name whose last character, one
// less, is a digit lies over the image of that name, when there is one.
bool stackParent(std::unique_ptr<SparseDisk>& disk, std::string_view name, Lineage& lineage,
                 std::string& error) {
    const std::string file = withoutDirectory(name);
    if (file.empty() || file.back() < '1' || file.back() > '9' + 1)
        return true;
    std::string parentName = file;
    --parentName.back();
    struct stat st {};
    if (::fstatat(lineage.folder(), nameBeside(name, parentName).c_str(), &st, 0) != 0 &&
        errno == ENOENT)
        return true;
    ParentImage parent;
    if (!openParent(lineage.folder(), name, parentName, "parent", kSparseParentFormats,
                    lineage.guard(), parent, error))
        return false;
    const std::string what = "its parent '" + parentName + "'";
    std::string why;
    auto under = openSparse(std::make_unique<FdDisk>(std::move(parent.file.fd), parent.file.size),
                            parent.name, lineage, why);
    if (!under) {
        error = what + ": " + why;
        return false;
    }
    if (under->layout().pageSize != disk->layout().pageSize ||
        under->layout().pages != disk->layout().pages) {
        error = what + " has pages of another size or number, so it is not this image's parent";
        return false;
    }
    disk->setParent(std::move(under), parentName);
    return true;
}

std::unique_ptr<SparseDisk> openSparse(std::unique_ptr<LinearDisk> file, std::string_view name,
                                       Lineage& lineage, std::string& error) {
    std::array<std::uint8_t, 24> h{};
    if (!readFrom(*file, 0, h, "its header", error))
        return nullptr;
    if (le32(h, 0) != kSparseMagic) {
        error = "it is not a Bochs sparse image";
        return nullptr;
    }
    const std::uint32_t version = le32(h, kSparseVersion);
    if (version != 1 && version != 2) {
        error = "its version " + std::to_string(version) + " is not one Bochs writes (1 or 2)";
        return nullptr;
    }
    SparseLayout layout;
    layout.pageSize = le32(h, kPageSize);
    layout.pages = le32(h, kPages);
    if (layout.pageSize < kSector || layout.pageSize > kMaxPageSize ||
        (layout.pageSize & (layout.pageSize - 1)) != 0) {
        error = damaged("its page size " + std::to_string(layout.pageSize) +
                        " is not a power of two from 512 bytes to 1 GiB");
        return nullptr;
    }
    const std::uint64_t pagesHold = layout.pageSize * layout.pages;
    layout.diskSize = version == 1 ? pagesHold : le64(h, kSparseDisk);
    if (layout.diskSize > pagesHold) {
        error = damaged("its disk size is larger than its pages hold");
        return nullptr;
    }
    const std::uint64_t tableEnd = kSparseHeader + std::uint64_t{layout.pages} * 4;
    if (tableEnd > file->size()) {
        error = "its page table runs past the end of the file (cut short or damaged)";
        return nullptr;
    }
    layout.dataStart = (tableEnd + layout.pageSize - 1) / layout.pageSize * layout.pageSize;
    auto disk = std::make_unique<SparseDisk>(std::move(file), layout);
    if (!stackParent(disk, name, lineage, error))
        return nullptr;
    return disk;
}

} // namespace

std::unique_ptr<LinearDisk> openBochsImage(std::unique_ptr<LinearDisk> file, std::string_view name,
                                           Lineage& lineage, std::string& error) {
    std::array<std::uint8_t, kRedologHeader> h{};
    const auto head = std::span(h).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), h.size())));
    if (!readSucceeded(file->readAt(0, head, error), "the file shrank while it was read", error))
        return nullptr;
    if (head.size() >= 4 && le32(head, 0) == kSparseMagic)
        return openSparse(std::move(file), name, lineage, error);
    if (head.size() < kRedologHeader) {
        error = "its header is cut short";
        return nullptr;
    }
    if (!std::ranges::equal(std::span(h).first(kMagic.size()), kMagic, [](std::uint8_t a, char b) {
            return a == static_cast<std::uint8_t>(b);
        })) {
        error = "it is not a Bochs disk image";
        return nullptr;
    }
    return openRedolog(std::move(file), h, name, lineage, error);
}

std::unique_ptr<LinearDisk> openBochs(Format, ContainerFile& source, std::string& error) {
    Lineage lineage(source.folder.get());
    if (!lineage.guard().enter(source.fd.get(), error))
        return nullptr;
    const std::string name = std::filesystem::path(source.path).filename().string();
    return openBochsImage(std::make_unique<FdDisk>(std::move(source.fd), source.size), name,
                          lineage, error);
}

} // namespace vandrelle::images
