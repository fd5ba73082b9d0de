/*
 * Reads hidden sectors 62 and 63 from a disk, a raw image or a two-sector dump and turns them into
 * display texts. A backend comes either from biosDrive80(), which works out the device from sysfs
 * and udev, or from openSource(), which goes by file type and size; ReadHiddensector then drives
 * it. The disk and dump backends map a BIOS-style request to a byte offset and share readSectorAt,
 * which opens the path anew for each read, so no descriptor outlives a call. A failed read returns
 * false, leaves the caller's bytes alone and has its reason in the backend's error_.
 */
#include "reader.h"

#include "backends.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {

namespace {

// Said of a FIFO, a terminal or anything else that is no disk.
constexpr std::string_view kNotADisk = "not a regular file or block device";

std::string errnoText(int err) {
    return std::generic_category().message(err);
}

// Closes the descriptor on every path out of a read.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // reused.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Read-only, always. O_NONBLOCK keeps a FIFO or a terminal that turns up in
// place of a disk from stalling the open; the type is checked right after.
int openReadOnly(const std::string& path) {
    int fd;
    do {
        // O_NOCTTY keeps a terminal opened by mistake from becoming the process's controlling
        // terminal.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool isBlockDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

std::string openFailure(const std::string& path, int err) {
    // stat needs no read permission on the device itself, so its type can still be told after open
    // was refused. It may change errno, which is why the code comes in as `err`.
    if ((err == EACCES || err == EPERM) && isBlockDevice(path)) {
        if (::geteuid() == 0)
            return errnoText(err) + ": even root may not read the raw disk " + path +
                   " here (a container or sandbox can keep disks out of reach)";
        return errnoText(err) + ": reading the raw disk " + path +
               " needs root or membership of the disk group";
    }
    return errnoText(err);
}

// Fills `out` from `offset` of `path`. On failure returns the reason.
std::optional<std::string> readAt(const std::string& path, std::uint64_t offset,
                                  std::span<std::uint8_t> out, std::uint8_t sector) {
    const Fd fd(openReadOnly(path));
    if (fd.get() < 0)
        return openFailure(path, errno);
    struct stat st {};
    // The type is asked of the open descriptor, not of the path, so it describes the very file
    // that is read below.
    if (::fstat(fd.get(), &st) != 0)
        return errnoText(errno);
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return std::string(kNotADisk);
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the loop goes on from `got` until `out` is full.
    while (got < out.size()) {
        const ssize_t n =
            ::pread(fd.get(), out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errnoText(errno);
        // Zero means end of file. In a 32,000-byte image sector 63 starts at 31,744: the first
        // pread gives 256 bytes, the next gives 0, and the read fails with `out` half filled.
        if (n == 0)
            return "too small to hold sector " + std::to_string(sector);
        got += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

// One sector from `offset` of `path` into `out`, which a failed read leaves as
// it was; `error` says why or is cleared.
bool readSectorAt(const std::string& path, std::uint64_t offset, std::uint8_t sector,
                  std::span<std::uint8_t, kSectorSize> out, std::string& error) {
    // readAt can fail after writing part of its buffer, so it fills a temporary one and `out` is
    // touched only on success.
    SectorBuffer tmp;
    if (auto failure = readAt(path, offset, tmp, sector)) {
        error = std::move(*failure);
        return false;
    }
    std::copy(tmp.begin(), tmp.end(), out.begin());
    error.clear();
    return true;
}

// The INT 13h registers for the one call served here: function 02h (read sectors), a count of one,
// drive 80h (the first hard disk).
bool isDriveRead(const BiosReadRequest& r) {
    return r.ah == 0x02 && r.al == 0x01 && r.dl == 0x80;
}

} // namespace

// --- backends -----------------------------------------------------------------

RawDiskBackend::RawDiskBackend(std::string path, DiskGeometry geometry) : geometry_(geometry) {
    path_ = std::move(path);
}

bool RawDiskBackend::read(const BiosReadRequest& request,
                          std::span<std::uint8_t, kSectorSize> out) {
    const ChsAddress a = chsOf(request);
    // CHS sectors count from 1 and heads from 0, hence the different bounds. The cylinder is not
    // checked here: one past the end of an image shows up as end of file in readAt.
    if (!isDriveRead(request) || a.sector == 0 || a.sector > geometry_.sectorsPerTrack ||
        a.head >= geometry_.heads) {
        error_ = "not a one-sector read of drive 80h within its geometry";
        return false;
    }
    return readSectorAt(path_, chsToByteOffset(a, geometry_), a.sector, out, error_);
}

TwoSectorDumpBackend::TwoSectorDumpBackend(std::string path) {
    path_ = std::move(path);
}

bool TwoSectorDumpBackend::read(const BiosReadRequest& request,
                                std::span<std::uint8_t, kSectorSize> out) {
    const ChsAddress a = chsOf(request);
    if (!isDriveRead(request) || a.cylinder != 0 || a.head != 0 ||
        (a.sector != kFirstHiddenSector && a.sector != kSecondHiddenSector)) {
        error_ = "a two-sector dump holds only sectors 62 and 63";
        return false;
    }
    // The dump has no geometry: sector 62 is its first half and sector 63 its second.
    const std::uint64_t offset = a.sector == kFirstHiddenSector ? 0 : kSectorSize;
    return readSectorAt(path_, offset, a.sector, out, error_);
}

NoDiskBackend::NoDiskBackend() {
    error_ = "no hard disk found";
}

bool NoDiskBackend::read(const BiosReadRequest&, std::span<std::uint8_t, kSectorSize>) {
    return false;
}

// --- the reading sequence ------------------------------------------------------

bool ReadSector(DiskBackend& disk, std::uint8_t sector, SectorBuffer& buffer) {
    // The backend works on a copy, so `buffer` keeps its earlier bytes if the read fails, whatever
    // the backend wrote before giving up.
    SectorBuffer tmp = buffer;
    if (!disk.read(hiddenSectorRequest(sector), tmp))
        return false;
    buffer = tmp;
    return true;
}

// Both decoders run whether or not their read succeeded, on whatever `buffer` then holds: the
// caller's bytes if sector 62 failed, and the bytes left from before if sector 63 did. The reason
// stays with the backend.
DisplayTexts ReadHiddensector(DiskBackend& disk, SectorBuffer& buffer) {
    DisplayTexts texts;
    (void)ReadSector(disk, kFirstHiddenSector, buffer);
    // Sector 62's texts are complete before the buffer is refilled.
    decodeFirstSector(buffer, texts);
    (void)ReadSector(disk, kSecondHiddenSector, buffer);
    decodeSecondSector(buffer, texts);
    return texts;
}

// --- which device is drive 80h ---------------------------------------------------

namespace {

namespace fs = std::filesystem;

// An empty string does not pass, so a bare prefix such as "sd" is not taken for a disk.
bool allOf(std::string_view s, bool (*pred)(char)) {
    return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

unsigned long toNumber(std::string_view s) {
    unsigned long v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Sort key of a whole disk in the kernel's order, or nothing for anything
// that is not one (loop, ram, zram, sr, fd, md, dm, partitions, boot areas).
using DiskKey = std::tuple<int, unsigned long, unsigned long, std::string>;

// The key sorts by driver family first, then by number, or by name length for lettered disks. sda
// gives {0, 3, 0, "sda"} and nvme1n2 gives {4, 1, 2, ""}; sda1 gives nothing, as its digit fails
// isLower.
std::optional<DiskKey> wholeDiskKey(std::string_view name) {
    static constexpr std::string_view kLettered[] = {"sd", "hd", "vd", "xvd"};
    for (int i = 0; i < 4; ++i) {
        const auto prefix = kLettered[i];
        if (name.starts_with(prefix) && allOf(name.substr(prefix.size()), isLower)) {
            // sdz comes before sdaa.
            return DiskKey{i, name.size(), 0, std::string(name)};
        }
    }
    if (name.starts_with("nvme")) {
        const auto rest = name.substr(4);
        const auto n = rest.find('n');
        // For nvme0n1p1 the part after the 'n' is "1p1", which is not all digits, so partitions
        // drop out here.
        if (n != std::string_view::npos && allOf(rest.substr(0, n), isDigit) &&
            allOf(rest.substr(n + 1), isDigit))
            return DiskKey{4, toNumber(rest.substr(0, n)), toNumber(rest.substr(n + 1)), {}};
        return std::nullopt;
    }
    // Compared as numbers, mmcblk2 sorts before mmcblk10; mmcblk0p1 and mmcblk0boot0 fail the
    // digit test.
    if (name.starts_with("mmcblk") && allOf(name.substr(6), isDigit))
        return DiskKey{5, toNumber(name.substr(6)), 0, {}};
    return std::nullopt;
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whole disks under <sys>/block in the kernel's order, skipping empty ones
// (a card reader without a card).
std::vector<std::string> wholeDisks(const std::string& sysRoot) {
    std::vector<std::pair<DiskKey, std::string>> disks;
    std::error_code ec;
    // With the error_code forms a missing or unreadable block directory ends the loop instead of
    // throwing, and the list is simply empty or shorter.
    for (fs::directory_iterator it(fs::path(sysRoot) / "block", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto key = wholeDiskKey(name);
        if (!key)
            continue;
        const fs::path size = it->path() / "size";
        // Only a size that reads exactly "0" drops a disk; one without a size file stays in the
        // list.
        if (fs::exists(size, ec) && firstLine(size) == "0")
            continue;
        disks.emplace_back(*key, name);
    }
    std::sort(disks.begin(), disks.end());
    std::vector<std::string> names;
    names.reserve(disks.size());
    for (auto& d : disks)
        names.push_back(std::move(d.second));
    return names;
}

// The 32-bit disk signature at offset 440 of the master boot record.
std::optional<std::uint32_t> mbrSignature(const std::string& device) {
    std::array<std::uint8_t, 4> sig{};
    // readAt returns a reason on failure, so a value here means the read failed, for instance for
    // lack of permission.
    if (readAt(device, 440, sig, 1))
        return std::nullopt;
    // Little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is widened first because
    // shifting 0x80 or more by 24 would not fit a signed int.
    return static_cast<std::uint32_t>(sig[0] | (sig[1] << 8) | (sig[2] << 16) |
                                      (std::uint32_t{sig[3]} << 24));
}

std::optional<std::uint32_t> parseHex32(std::string s) {
    // from_chars does not accept a 0x prefix, even in base 16. Empty text or a value over 32 bits
    // gives nothing; text after the digits is ignored.
    if (s.starts_with("0x") || s.starts_with("0X"))
        s.erase(0, 2);
    std::uint32_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (res.ec != std::errc() || res.ptr == s.data())
        return std::nullopt;
    return v;
}

} // namespace

// Tries the udev link, then a unique signature match, then the first disk in kernel order. Each
// step falls through to the next when it gives no clear answer; nothing is returned only when
// there are no disks.
std::optional<std::string> findBiosDrive80(const std::string& sysRoot, const std::string& devRoot) {
    std::error_code ec;
    const auto disks = wholeDisks(sysRoot);
    const auto isWholeDisk = [&](const std::string& name) {
        return std::find(disks.begin(), disks.end(), name) != disks.end();
    };
    const fs::path edd = fs::path(sysRoot) / "firmware/edd/int13_dev80";
    if (fs::is_directory(edd, ec)) {
        // udev links the disk whose boot record carries the signature EDD reports.
        const fs::path link = fs::path(devRoot) / "disk/by-id/edd-int13_dev80";
        if (fs::is_symlink(link, ec)) {
            fs::path target = fs::read_symlink(link, ec);
            // A relative target counts from the link's own folder: "../../sda" under
            // /dev/disk/by-id becomes /dev/sda.
            if (target.is_relative())
                target = link.parent_path() / target;
            const std::string name = target.lexically_normal().filename().string();
            // The name must be in the list of whole disks, so a link to a partition or to a disk
            // that is gone is passed over.
            if (!ec && isWholeDisk(name))
                return (fs::path(devRoot) / name).string();
        }
        // Without udev: match the signature ourselves, when it names one disk.
        if (const auto want = parseHex32(firstLine(edd / "mbr_signature")); want && *want != 0) {
            std::optional<std::string> match;
            int matches = 0;
            for (const auto& name : disks) {
                const std::string device = (fs::path(devRoot) / name).string();
                // `want` holds a value here, so a disk whose signature could not be read never
                // matches.
                if (mbrSignature(device) == want) {
                    match = device;
                    ++matches;
                }
            }
            // Cloned disks can share a signature; with two matches neither is chosen and the
            // kernel order decides.
            if (matches == 1)
                return match;
        }
    }
    if (disks.empty())
        return std::nullopt;
    return (fs::path(devRoot) / disks.front()).string();
}

std::unique_ptr<DiskBackend> biosDrive80(const std::string& sysRoot, const std::string& devRoot) {
    if (auto device = findBiosDrive80(sysRoot, devRoot))
        return std::make_unique<RawDiskBackend>(std::move(*device));
    return std::make_unique<NoDiskBackend>();
}

std::unique_ptr<DiskBackend> biosDrive80() {
    return biosDrive80("/sys", "/dev");
}

// --- sources for the tools --------------------------------------------------------

std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errnoText(errno);
        return nullptr;
    }
    // Tested before any size check, because st_size does not give a block device's capacity.
    if (S_ISBLK(st.st_mode))
        return std::make_unique<RawDiskBackend>(path);
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = kNotADisk;
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // An exact size alone marks a dump here; its content is not looked at.
    if (size == kDumpSize)
        return std::make_unique<TwoSectorDumpBackend>(path);
    // Sector 63 ends at 63 × 512 = 32,256 bytes, the least an image can have and still hold both
    // sectors.
    if (size >= kMinimumImageSize)
        return std::make_unique<RawDiskBackend>(path);
    error = std::to_string(size) +
            " bytes: too small to hold sector 63 (a disk image needs at least 32256 bytes, "
            "a two-sector dump exactly 1024)";
    return nullptr;
}

} // namespace vandrelle
