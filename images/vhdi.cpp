// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// VHD and VHDX, fixed and dynamic, through libvhdi; differencing VHDs over
// their parents, found beside them, by our own reader. libvhdi reads those
// too, but wrongly: after a sector whose bit is set in a block's bitmap, it
// takes the rest of that bitmap byte's sectors from the child as well, where
// the parent holds them.

#include "library.h"
#include "libyal.h"
#include "parent.h"
#include "readers.h"

#include "sectors/byteorder.h"

#include <libvhdi.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include <iconv.h>

namespace vandrelle::images {

namespace {

// The functions this reader calls: each its member, then its name in the library.
#define VANDRELLE_VHDI_FUNCTIONS(F)                                                                \
    F(accessFlagsRead, libvhdi_get_access_flags_read)                                              \
    F(initialize, libvhdi_file_initialize)                                                         \
    F(free, libvhdi_file_free)                                                                     \
    F(open, libvhdi_file_open)                                                                     \
    F(close, libvhdi_file_close)                                                                   \
    F(readAt, libvhdi_file_read_buffer_at_offset)                                                  \
    F(diskType, libvhdi_file_get_disk_type)                                                        \
    F(mediaSize, libvhdi_file_get_media_size)                                                      \
    F(errorBacktrace, libvhdi_error_backtrace_sprint)                                              \
    F(errorFree, libvhdi_error_free)

struct Vhdi {
    VANDRELLE_LIBRARY_FUNCTIONS(VANDRELLE_VHDI_FUNCTIONS)
    [[nodiscard]] ErrorFunctions errors() const { return {errorBacktrace, errorFree}; }
};

const Vhdi* vhdi(std::string& error) {
    static const LoadedApi<Vhdi> loaded =
        loadApi<Vhdi>(VANDRELLE_LIBVHDI, "libvhdi1", [](const SharedLibrary& l, Vhdi& a, auto& e) {
            return a.bind(l, e) &&
                   readOnlyAccess(a.accessFlagsRead, LIBVHDI_ACCESS_FLAG_READ, "libvhdi", e);
        });
    return loaded.get(error);
}

struct VhdiFile final : Resources {
    const Vhdi& api;
    UniqueFd fd;
    Object* file = nullptr;
    bool opened = false;

    VhdiFile(const Vhdi& a, UniqueFd f) : api(a), fd(std::move(f)) {}
    ~VhdiFile() override { closeAndFree(file, opened, api.close, api.free, api.errors()); }
};

// --- a differencing VHD's parent ----------------------------------------------

using Bytes = std::span<const std::uint8_t>;
using Identifier = std::array<std::uint8_t, 16>;

// The footer, at the end of the file.
constexpr std::size_t kFooterSize = 512;
constexpr std::size_t kDataOffset = 16; // where the dynamic header lies
constexpr std::size_t kDiskSize = 48;   // the current size
constexpr std::size_t kDiskType = 60;
constexpr std::size_t kUniqueId = 68;
constexpr std::uint32_t kDifferencingType = 4;
// The dynamic header.
constexpr std::size_t kHeaderSize = 1024;
constexpr std::size_t kTableOffset = 16;
constexpr std::size_t kTableEntries = 28;
constexpr std::size_t kBlockSize = 32;
constexpr std::size_t kHeaderChecksum = 36;
constexpr std::size_t kParentId = 40;   // the parent's unique id
constexpr std::size_t kParentName = 64; // 512 bytes of UTF-16BE
constexpr std::size_t kLocators = 576;  // eight entries of 24 bytes
constexpr std::size_t kLocatorCount = 8;
constexpr std::size_t kLocatorSize = 24;
constexpr std::uint32_t kW2ru = 0x57327275;   // a relative Windows path, UTF-16LE
constexpr std::uint32_t kW2ku = 0x57326B75;   // an absolute Windows path, UTF-16LE
constexpr std::uint32_t kMacX = 0x4D616358;   // a file URL, UTF-8
constexpr std::uint32_t kUnused = 0xFFFFFFFF; // a block the child has none of
constexpr std::uint64_t kSector = 512;
// Windows paths are at most 32,767 characters; a locator's data is read only that far.
constexpr std::uint32_t kMaxLocator = 65536;

// "0f1e2d3c-...": an identifier as libvhdi's vhdiinfo shows it.
std::string identifierText(const Identifier& id) {
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(),
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[0],
                  id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
                  id[12], id[13], id[14], id[15]);
    return text.data();
}

// `bytes` of UTF-16 (`encoding`: "UTF-16BE" or "UTF-16LE") up to the first
// NUL, as UTF-8; empty when they are not UTF-16.
std::string fromUtf16(Bytes bytes, const char* encoding) {
    std::size_t length = 0;
    while (length + 1 < bytes.size() && (bytes[length] != 0 || bytes[length + 1] != 0))
        length += 2;
    if (length == 0)
        return {};
    const iconv_t convert = ::iconv_open("UTF-8", encoding);
    if (convert == reinterpret_cast<iconv_t>(-1))
        return {};
    std::vector<char> in(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    std::string out(length * 2, '\0'); // three UTF-8 bytes for each two of UTF-16, at most
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    const bool whole = ::iconv(convert, &from, &left, &to, &room) != static_cast<std::size_t>(-1);
    ::iconv_close(convert);
    if (!whole)
        return {};
    out.resize(out.size() - room);
    return out;
}

// The last part of a Windows, POSIX or file URL path: the parent's file name alone.
std::string fileNameOf(std::string_view path) {
    const auto cut = path.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A file URL's name with its %XX escapes undone.
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        const char* digits = text.data() + i + 1;
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(digits, digits + 2, value, 16).ptr == digits + 2) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What a differencing VHD says of its parent, and where its own sectors lie.
struct Differencing {
    Identifier parentId{};
    std::vector<std::string> names; // where to look, in order, each inside the child's folder
    std::uint64_t diskSize = 0;
    std::uint64_t tableAt = 0; // the block allocation table: a sector number for each block
    std::uint32_t blocks = 0;
    std::uint64_t blockSize = 0;
    std::uint64_t bitmapSpan = 0; // of each block's sector bitmap, in whole sectors
};

bool readFrom(int fd, std::uint64_t fileSize, std::uint64_t at, std::span<std::uint8_t> out,
              std::string_view what, std::string& error) {
    if (at > fileSize || fileSize - at < out.size()) {
        error = std::string(what) + " lies past the end of the file (cut short or damaged)";
        return false;
    }
    return readSucceeded(readFully(fd, at, out, error), "the file shrank while it was read", error);
}

// Where the parent lies, as a differencing VHD records it: the relative
// Windows path of its locators first, then its file name alone beside the
// child (from the header's name, or else from the absolute Windows path or
// the Mac URL). An absolute path is never taken as it stands: the file name
// alone is.
bool readParentNames(int fd, std::uint64_t fileSize, Bytes header, Differencing& d,
                     std::string& error) {
    std::vector<std::string> alone{
        fileNameOf(fromUtf16(header.subspan(kParentName, 512), "UTF-16BE"))};
    for (std::size_t i = 0; i < kLocatorCount; ++i) {
        const Bytes entry = header.subspan(kLocators + i * kLocatorSize, kLocatorSize);
        const std::uint32_t code = be32(entry, 0), length = be32(entry, 8);
        const bool windows = code == kW2ru || code == kW2ku;
        if ((!windows && code != kMacX) || length == 0 || length > kMaxLocator)
            continue;
        std::vector<std::uint8_t> data(length);
        if (!readFrom(fd, fileSize, be64(entry, 16), data, "its parent's locator", error))
            return false;
        std::string path = windows ? fromUtf16(data, "UTF-16LE")
                                   : unescaped(std::string(data.begin(), data.end()));
        if (code == kW2ru && !path.empty() && path.find(':') == std::string::npos) {
            std::ranges::replace(path, '\\', '/');
            d.names.push_back(path);
        }
        alone.push_back(fileNameOf(path));
    }
    for (const std::string& name : alone) {
        if (!name.empty() && std::ranges::find(d.names, name) == d.names.end())
            d.names.push_back(name);
    }
    if (d.names.empty()) {
        error = "it names no parent (damaged)";
        return false;
    }
    return true;
}

// The footer's disk type, when the file ends in a VHD footer (checked before).
std::uint32_t diskTypeOf(int fd, std::uint64_t fileSize, std::string& error) {
    std::array<std::uint8_t, kFooterSize> footer{};
    if (fileSize < kFooterSize ||
        !readFrom(fd, fileSize, fileSize - kFooterSize, footer, "its footer", error))
        return 0;
    return be32(footer, kDiskType);
}

bool readDifferencing(int fd, std::uint64_t fileSize, Differencing& d, std::string& error) {
    std::array<std::uint8_t, kFooterSize> footer{};
    std::array<std::uint8_t, kHeaderSize> header{};
    if (!readFrom(fd, fileSize, fileSize - kFooterSize, footer, "its footer", error) ||
        !readFrom(fd, fileSize, be64(footer, kDataOffset), header, "its dynamic header", error))
        return false;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i < kHeaderChecksum || i >= kHeaderChecksum + 4)
            sum += header[i];
    }
    if (!std::ranges::equal(
            std::span(header).first(8), std::string_view("cxsparse"),
            [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }) ||
        ~sum != be32(header, kHeaderChecksum)) {
        error = "its dynamic header is missing or fails its checksum (damaged)";
        return false;
    }
    std::copy_n(header.begin() + kParentId, d.parentId.size(), d.parentId.begin());
    d.diskSize = be64(footer, kDiskSize);
    d.tableAt = be64(header, kTableOffset);
    d.blocks = be32(header, kTableEntries);
    d.blockSize = be32(header, kBlockSize);
    if (d.blockSize < kSector || (d.blockSize & (d.blockSize - 1)) != 0) {
        error = "its block size " + std::to_string(d.blockSize) +
                " is not a power of two of whole sectors (damaged)";
        return false;
    }
    if (d.diskSize > d.blocks * d.blockSize) {
        error = "its disk size is larger than its blocks hold (damaged)";
        return false;
    }
    if (d.tableAt > fileSize || (fileSize - d.tableAt) / 4 < d.blocks) {
        error = "its block allocation table runs past the end of the file (cut short or damaged)";
        return false;
    }
    d.bitmapSpan = (d.blockSize / kSector / 8 + kSector - 1) / kSector * kSector;
    return readParentNames(fd, fileSize, header, d, error);
}

constexpr Format kParentFormats[] = {Format::Vhd};

// Opens the parent `d` names for the child at `child`, and checks that it is
// the one the child was made over. The first of the names that lies beside
// the child is taken.
bool openRecordedParent(Lineage& lineage, std::string_view child, const Differencing& d,
                        ParentImage& parent, std::string& error) {
    std::string firstWhy;
    const std::string* name = nullptr;
    for (const std::string& candidate : d.names) {
        BesideFile probe;
        std::string why;
        if (openBeside(lineage.folder(), nameBeside(child, candidate), probe, why)) {
            name = &candidate;
            break;
        }
        if (firstWhy.empty())
            firstWhy = why;
    }
    if (name == nullptr) {
        error = "its parent '" + d.names.front() + "' cannot be opened: " + firstWhy;
        return false;
    }
    if (!openParent(lineage.folder(), child, *name, "parent", kParentFormats, lineage.guard(),
                    parent, error))
        return false;
    std::array<std::uint8_t, kFooterSize> footer{};
    if (!readFrom(parent.file.fd.get(), parent.file.size, parent.file.size - kFooterSize, footer,
                  "its footer", error)) {
        error = "its parent '" + *name + "': " + error;
        return false;
    }
    Identifier id{};
    std::copy_n(footer.begin() + kUniqueId, id.size(), id.begin());
    if (id != d.parentId) {
        error = "its parent '" + *name +
                "' is not the disk it was made over: it records its "
                "parent as " +
                identifierText(d.parentId) + ", and '" + *name + "' is " + identifierText(id) +
                " (the parent was replaced, or rebuilt)";
        return false;
    }
    return true;
}

// A differencing VHD: each sector its block's bitmap marks is its own, every
// other one its parent's.
class DifferencingDisk final : public LinearDisk {
public:
    DifferencingDisk(UniqueFd fd, std::uint64_t fileSize, const Differencing& d,
                     std::unique_ptr<LinearDisk> parent, std::string parentName)
        : fd_(std::move(fd)), fileSize_(fileSize), d_(d), parent_(std::move(parent)),
          parentName_(std::move(parentName)) {}

    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override {
        if (offset > d_.diskSize || d_.diskSize - offset < out.size())
            return ReadStatus::End;
        while (!out.empty()) {
            const auto part = out.first(static_cast<std::size_t>(
                std::min<std::uint64_t>(out.size(), kSector - offset % kSector)));
            if (!readInSector(offset, part, error))
                return ReadStatus::Error;
            out = out.subspan(part.size());
            offset += part.size();
        }
        return ReadStatus::Ok;
    }

    [[nodiscard]] std::uint64_t size() const override { return d_.diskSize; }

private:
    bool readInSector(std::uint64_t offset, std::span<std::uint8_t> part, std::string& error) {
        // Below the table's end: the disk size was checked against it.
        const std::uint64_t block = offset / d_.blockSize;
        const std::uint64_t inBlock = offset % d_.blockSize / kSector;
        const std::string where = " for sector " + std::to_string(offset / kSector + 1);
        std::array<std::uint8_t, 4> entry{};
        if (!readFrom(fd_.get(), fileSize_, d_.tableAt + 4 * block, entry,
                      "its table entry" + where, error))
            return false;
        const std::uint32_t first = be32(entry, 0);
        bool own = false;
        const std::uint64_t blockAt = std::uint64_t{first} * kSector;
        if (first != kUnused) {
            std::array<std::uint8_t, 1> bits{};
            if (!readFrom(fd_.get(), fileSize_, blockAt + inBlock / 8, bits, "its bitmap" + where,
                          error))
                return false;
            own = (bits[0] & (0x80 >> (inBlock % 8))) != 0;
        }
        if (own)
            return readFrom(fd_.get(), fileSize_,
                            blockAt + d_.bitmapSpan + inBlock * kSector + offset % kSector, part,
                            "its data" + where, error);
        if (readThrough(parent_.get(), offset, part, error) == ReadStatus::Ok)
            return true;
        error = "its parent '" + parentName_ + "': " + error;
        return false;
    }

    UniqueFd fd_;
    std::uint64_t fileSize_;
    Differencing d_;
    std::unique_ptr<LinearDisk> parent_;
    std::string parentName_;
};

std::unique_ptr<LinearDisk> openDifferencing(UniqueFd fd, std::uint64_t size, std::string_view name,
                                             Lineage& lineage, std::string& error) {
    Differencing d;
    ParentImage parent;
    if (!readDifferencing(fd.get(), size, d, error) ||
        !openRecordedParent(lineage, name, d, parent, error))
        return nullptr;
    std::string why;
    auto under = openVhdImage(Format::Vhd, std::move(parent.file.fd), parent.file.size, parent.name,
                              lineage, why);
    if (!under) {
        error = "its parent '" + parent.name + "': " + why;
        return nullptr;
    }
    return std::make_unique<DifferencingDisk>(std::move(fd), size, d, std::move(under),
                                              parent.name);
}

} // namespace

std::unique_ptr<LinearDisk> openVhdImage(Format format, UniqueFd fd, std::uint64_t size,
                                         std::string_view name, Lineage& lineage,
                                         std::string& error) {
    if (format == Format::Vhd) {
        std::string why;
        const std::uint32_t type = diskTypeOf(fd.get(), size, why);
        if (!why.empty()) {
            error = why;
            return nullptr;
        }
        if (type == kDifferencingType)
            return openDifferencing(std::move(fd), size, name, lineage, error);
    }
    const Vhdi* api = vhdi(error);
    if (api == nullptr)
        return nullptr;
    auto vhd = std::make_unique<VhdiFile>(*api, std::move(fd));
    if (!openOnDescriptor(api->initialize, api->open, api->accessFlagsRead(), vhd->fd.get(),
                          vhd->file, vhd->opened, api->errors(), error))
        return nullptr;
    Object* failure = nullptr;
    std::uint32_t diskType = 0;
    if (api->diskType(vhd->file, &diskType, &failure) != 1) {
        error = takeReason(failure, api->errors());
        return nullptr;
    }
    // A VHDX names its parent in a locator of its own kind; qemu-img makes no
    // such pair to test with, so they are refused rather than read untested.
    if (diskType == LIBVHDI_DISK_TYPE_DIFFERENTIAL) {
        error = "it is a differencing image, which records only the changes to a parent disk; "
                "differencing VHDX images are not read: convert the chain into one image with "
                "the tool that made it";
        return nullptr;
    }
    Object* file = vhd->file;
    return libyalDisk(std::move(vhd), file, api->readAt, api->mediaSize, api->errors(), error);
}

std::unique_ptr<LinearDisk> openVhdi(Format format, ContainerFile& source, std::string& error) {
    Lineage lineage(source.folder.get());
    if (!lineage.guard().enter(source.fd.get(), error))
        return nullptr;
    return openVhdImage(format, std::move(source.fd), source.size, "", lineage, error);
}

} // namespace vandrelle::images
