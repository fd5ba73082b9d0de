// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "drive80.h"

#include "backends.h"
#include "disk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vandrelle {

namespace {

namespace fs = std::filesystem;

// Empty text fails, so a bare prefix such as "sd" or an unfinished "nvme0n" is not taken for a
// disk.
bool allOf(std::string_view s, bool (*pred)(char)) {
    return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Callers pass only digits, so the one way to fail is a number too large for the type, which
// leaves the result at 0.
unsigned long toNumber(std::string_view s) {
    unsigned long v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Sort key of a whole disk in the kernel's order, or nothing for anything
// that is not one (loop, ram, zram, sr, fd, md, dm, partitions, boot areas).
using DiskKey = std::tuple<int, unsigned long, unsigned long, std::string>;

// Tuples compare from left to right: first the driver family, then numbers within it. "sdb" gives
// {0, 3, 0, "sdb"}, with the name's length ahead of the name itself, and "nvme1n2" gives {4, 1, 2,
// ""}. Since everything after the prefix must match, "sda1", "nvme0n1p2" and "mmcblk0boot0" give
// nothing.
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
        // The first 'n' after the prefix separates the two numbers: "0n1" splits into 0 and 1. A
        // name like "nvme0c0n1" fails because "0c0" is not all digits.
        const auto n = rest.find('n');
        if (n != std::string_view::npos && allOf(rest.substr(0, n), isDigit) &&
            allOf(rest.substr(n + 1), isDigit))
            return DiskKey{4, toNumber(rest.substr(0, n)), toNumber(rest.substr(n + 1)), {}};
        return std::nullopt;
    }
    if (name.starts_with("mmcblk") && allOf(name.substr(6), isDigit))
        return DiskKey{5, toNumber(name.substr(6)), 0, {}};
    return std::nullopt;
}

// The first line of a small file under /sys ("1953525168", "0x5a1e7c2d"), read with
// one call: no stream and no locale for a number.
std::string firstLine(const fs::path& file) {
    // A file that cannot be opened or read gives the same empty string as an empty file, so
    // callers cannot tell these apart. A line longer than the 64-byte buffer is cut.
    const UniqueFd fd = openReadOnly(file.string());
    std::array<char, 64> text{};
    const ssize_t n = fd ? ::read(fd.get(), text.data(), text.size()) : -1;
    const std::string_view got(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    return std::string(got.substr(0, got.find('\n')));
}

// Whole disks under <sys>/block in the kernel's order, skipping empty ones
// (a card reader without a card).
std::vector<std::string> wholeDisks(const std::string& sysRoot) {
    std::vector<std::pair<DiskKey, std::string>> disks;
    std::error_code ec;
    // The error_code forms are used throughout, so a missing or unreadable directory ends the loop
    // with the disks found so far instead of throwing.
    for (fs::directory_iterator it(fs::path(sysRoot) / "block", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto key = wholeDiskKey(name);
        if (!key)
            continue;
        const fs::path size = it->path() / "size";
        // Only a size that reads as exactly "0" drops the disk. When the size file is missing or
        // unreadable the disk stays in the list.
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
    OpenedFile file;
    std::string error;
    if (!openDiskFile(device, file, error))
        return std::nullopt;
    std::array<std::uint8_t, 4> sig{};
    if (readFully(file.fd.get(), 440, sig, error) != ReadStatus::Ok)
        return std::nullopt;
    // The bytes are stored lowest first: 2D 7C 1E 5A becomes 0x5A1E7C2D. Each is widened to 32
    // unsigned bits before the shift, as a plain byte would be promoted to signed int and could
    // reach its sign bit.
    return std::uint32_t{sig[0]} | (std::uint32_t{sig[1]} << 8) | (std::uint32_t{sig[2]} << 16) |
           (std::uint32_t{sig[3]} << 24);
}

// from_chars does not accept a "0x" prefix in base 16, so it is removed first. Text that starts
// with no hex digit, or a value beyond 32 bits, gives nothing; characters after the number are
// ignored.
std::optional<std::uint32_t> parseHex32(std::string s) {
    if (s.starts_with("0x") || s.starts_with("0X"))
        s.erase(0, 2);
    std::uint32_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (res.ec != std::errc() || res.ptr == s.data())
        return std::nullopt;
    return v;
}

} // namespace

// Tries three sources in falling order of preference: the udev link, a signature match, and the
// first disk in sort order. The first two are tried only when the EDD directory exists, and each
// falls through to the next when it gives no clear answer.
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
            // A relative target counts from the link's own directory: "../../sda" in
            // <dev>/disk/by-id leads to <dev>/sda once the dots are resolved.
            if (target.is_relative())
                target = link.parent_path() / target;
            const std::string name = target.lexically_normal().filename().string();
            // The link is believed only if it names a disk from the list, so a stale link or one
            // to a partition moves on to the signature.
            if (!ec && isWholeDisk(name))
                return (fs::path(devRoot) / name).string();
        }
        // Without udev: match the signature ourselves, when it names one disk.
        if (const auto want = parseHex32(firstLine(edd / "mbr_signature")); want && *want != 0) {
            std::optional<std::string> match;
            // Every disk is checked even after a hit, because copied disks can carry the same
            // signature. Two matches decide nothing, and the search falls back to the first disk.
            int matches = 0;
            for (const auto& name : disks) {
                const std::string device = (fs::path(devRoot) / name).string();
                // A disk whose signature could not be read compares unequal here, because `want`
                // is known to hold a value.
                if (mbrSignature(device) == want) {
                    match = device;
                    ++matches;
                }
            }
            if (matches == 1)
                return match;
        }
    }
    if (disks.empty())
        return std::nullopt;
    // The list is sorted, so with both "sda" and "nvme0n1" present this picks "sda".
    return (fs::path(devRoot) / disks.front()).string();
}

// Each failure becomes a backend of its own kind, so callers need no null check. The search may
// settle on a disk this user cannot open; only that chosen one is passed to `opener`.
std::unique_ptr<DiskBackend> biosDrive80(const std::string& sysRoot, const std::string& devRoot,
                                         DeviceOpener opener) {
    const auto device = findBiosDrive80(sysRoot, devRoot);
    if (!device)
        return noDisk();
    OpenedFile file;
    std::string error;
    if (!openDiskDevice(*device, file, error, opener))
        return std::make_unique<UnreadableDiskBackend>(*device, std::move(error));
    return std::make_unique<RawDiskBackend>(fdDisk(file), *device);
}

std::unique_ptr<DiskBackend> biosDrive80(DeviceOpener opener) {
    return biosDrive80("/sys", "/dev", opener);
}

} // namespace vandrelle
