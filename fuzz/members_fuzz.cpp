// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// SOURCEs of several files, made fresh in a private folder from the input:
// a Clonezilla image folder (its `disk` list, the disk named after "//", the
// hidden data and what it is called), a split raw image (the parts' sizes,
// their naming, and their bytes), and part names on their own. A split
// image whose parts reach sector 63 must read as their bytes side by side.
//
// The first byte picks the form, and the rest is cut at NUL bytes into its
// pieces.

#include "support.h"

#include "sectors/splitparts.h"
#include "tools/dump.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vandrelle;
namespace fs = std::filesystem;

// The input after its first byte, cut at the first `count - 1` NUL bytes.
std::vector<std::string_view> pieces(std::string_view rest, std::size_t count) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const auto nul = rest.find('\0');
        if (nul == std::string_view::npos)
            break;
        out.push_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    out.push_back(rest);
    out.resize(count);
    return out;
}

const fs::path& freshFolder() {
    static const fs::path folder = fuzz::scratchFile("members");
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directory(folder);
    return folder;
}

void write(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `size` bytes of `pattern` over and over: full-size files from short inputs.
std::string repeated(std::string_view pattern, std::size_t size) {
    std::string bytes;
    while (!pattern.empty() && bytes.size() < size)
        bytes += pattern.substr(0, size - bytes.size());
    return bytes;
}

std::size_t twoBytes(std::string_view& rest) {
    if (rest.size() < 2)
        return 0;
    const std::size_t n =
        static_cast<unsigned char>(rest[0]) | std::size_t{static_cast<unsigned char>(rest[1])} << 8;
    rest.remove_prefix(2);
    return n;
}

bool isFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

void readBack(const std::string& source, dump::Record& record, bool& read,
              std::optional<Format> format = std::nullopt) {
    std::string error;
    read = dump::readSource(source, record, error, format);
    if (!read && error.empty())
        __builtin_trap(); // a failure always says why
}

// `disk` file, member, the hidden data's file name, then its size (two bytes)
// and the bytes it repeats.
void clonezilla(std::string_view rest) {
    auto p = pieces(rest, 4);
    // A member that climbs out would make the whole name open as some other path.
    if (p[1].find("..") != std::string_view::npos)
        return;
    const fs::path& folder = freshFolder();
    write(folder / "disk", p[0]);
    if (isFileName(p[2])) {
        const std::size_t size = twoBytes(p[3]);
        write(folder / std::string(p[2]), repeated(p[3], size));
    }
    std::string source = folder.string();
    if (!p[1].empty())
        source += "//" + std::string(p[1]);
    dump::Record record;
    bool read = false;
    readBack(source, record, read);
}

// A byte for the naming, a byte for the number of parts, two for each part's
// size, then the bytes the parts hold one after the other, repeated.
void split(std::string_view rest) {
    if (rest.size() < 3)
        return;
    static constexpr const char* kFirst[] = {"disk.001", "disk.000", "xaa", "x00", "disk.img.aa"};
    auto part = partNameOf(kFirst[static_cast<unsigned char>(rest[0]) % std::size(kFirst)]);
    const std::size_t count = static_cast<unsigned char>(rest[1]) % 64 + 1;
    rest.remove_prefix(2);
    std::vector<std::size_t> sizes;
    while (sizes.size() < count && rest.size() >= 2)
        sizes.push_back(twoBytes(rest) % 40000);
    if (rest.empty())
        return;
    const fs::path& folder = freshFolder();
    const std::string first = part->name();
    std::string whole;
    std::size_t written = 0;
    for (const std::size_t size : sizes) {
        const std::string bytes = repeated(rest, size);
        write(folder / part->name(), bytes);
        whole += bytes;
        ++written;
        const auto next = nextPartNames(*part);
        if (next.empty())
            break;
        part = next.front();
    }
    dump::Record record;
    bool read = false;
    readBack((folder / first).string(), record, read);
    // Parts side by side up to sector 63 are one raw disk: nothing else may come of them,
    // when named so (told by their content, the first part may look like anything).
    readBack((folder / first).string(), record, read, Format::RawSplit);
    const std::size_t at62 = (kFirstHiddenSector - 1) * kSectorSize;
    if (written > 1 && whole.size() >= kMinimumImageSize) {
        const auto bytes = [&](std::size_t at) {
            return std::string_view(whole).substr(at, kSectorSize);
        };
        const auto held = [](const SectorBuffer& s) {
            return std::string_view(reinterpret_cast<const char*>(s.data()), s.size());
        };
        if (!read || held(record.sector62) != bytes(at62) ||
            held(record.sector63) != bytes(at62 + kSectorSize))
            __builtin_trap();
    }
}

// A part's name: what it is made of, and the steps around it.
void names(std::string_view name) {
    const auto part = partNameOf(name);
    if (!part)
        return;
    if (part->name() != name)
        __builtin_trap();
    const auto next = nextPartNames(*part);
    if (!next.empty()) {
        const auto back = previousPartName(next.front());
        if (!back || !(*back == *part))
            __builtin_trap();
    }
    if (startsASet(*part) && part->suffix.find_first_not_of("0a") == std::string::npos &&
        previousPartName(*part))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        clonezilla(rest);
        break;
    case 1:
        split(rest);
        break;
    case 2:
        names(rest);
        break;
    }
    return 0;
}
