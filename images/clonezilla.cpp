// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Clonezilla image folders. Of a disk's first sectors Clonezilla keeps the MBR
// (<disk>-mbr) and, when asked to (ocs-sr -j2), the sectors after it up to the
// first partition: <disk>-hidden-data-after-mbr, written by
//   dd if=/dev/<disk> of=<disk>-hidden-data-after-mbr skip=1 bs=512 count=<start - 1>
// so its byte 0 is the disk's sector 2. The partitions themselves are saved by
// partclone, and never read here.

#include "beside.h"
#include "readers.h"

#include "sectors/backends.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vandrelle::images {

namespace {

constexpr std::string_view kHiddenData = "-hidden-data-after-mbr";
constexpr std::string_view kMbr = "-mbr";
// The `disk` file is one line of disk names: a real one is a few dozen bytes.
constexpr std::uint64_t kListLimit = 64 * 1024;
constexpr std::size_t kNamesShown = 8;

// Clonezilla names a disk's files after it, each "/" made "-" (the disk
// cciss/c0d0 has cciss-c0d0-mbr), so a name never leads out of the folder.
std::string fileNameOf(std::string_view disk) {
    std::string name(disk);
    std::ranges::replace(name, '/', '-');
    return name;
}

// The names in the file `name`, as the shell splits them.
bool readNames(int folder, const std::string& name, std::vector<std::string>& names,
               std::string& error) {
    BesideFile file;
    if (!openBeside(folder, name, file, error))
        return false;
    if (file.size > kListLimit) {
        error = "it is " + std::to_string(file.size) + " bytes, too long for a list of disks";
        return false;
    }
    std::string text(static_cast<std::size_t>(file.size), '\0');
    if (!readSucceeded(
            readFully(file.fd.get(), 0,
                      std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()), error),
            "it shrank while it was read", error))
        return false;
    constexpr std::string_view kBlanks = " \t\n\r\v\f";
    for (std::size_t at = text.find_first_not_of(kBlanks); at != std::string::npos;) {
        const std::size_t end = text.find_first_of(kBlanks, at);
        names.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(kBlanks, end);
    }
    return true;
}

// A partition image has no `disk` file: its disks are those it saved an MBR
// of, by their file names, in order.
bool mbrsSaved(int folder, std::vector<std::string>& disks, std::string& error) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
        error = errnoText(errno);
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > kMbr.size() && name.ends_with(kMbr))
            disks.emplace_back(name.substr(0, name.size() - kMbr.size()));
    }
    ::closedir(dir);
    std::ranges::sort(disks);
    return true;
}

std::string listed(const std::vector<std::string>& disks) {
    std::string text;
    for (std::size_t i = 0; i < disks.size() && i < kNamesShown; ++i)
        text += (i == 0 ? "" : ", ") + disks[i];
    if (disks.size() > kNamesShown)
        text += " and " + std::to_string(disks.size() - kNamesShown) + " more";
    return text;
}

// Why the folder holds no hidden data for `disk`, from what Clonezilla left.
std::string noHiddenData(int folder, const std::string& disk) {
    const std::string file = fileNameOf(disk) + std::string(kHiddenData);
    if (presentBeside(folder, file + ".notes.txt"))
        return "Clonezilla did not save the sectors after the MBR of " + disk +
               ": the space before its first partition was over Clonezilla's limit, as '" + file +
               ".notes.txt' says; to have them, raise hidden_data_after_mbr_limit in "
               "/etc/drbl/drbl-ocs.conf and save the disk again with 'ocs-sr -j2'";
    if (presentBeside(folder, fileNameOf(disk) + "-gpt-1st"))
        return "Clonezilla saves the sectors after the MBR only of a disk partitioned with an "
               "MBR, and " +
               disk +
               " has a GPT: this image does not hold its sectors 62 and 63 (read the disk "
               "itself)";
    return "Clonezilla did not save the sectors after the MBR of " + disk + " (there is no '" +
           file +
           "' in the folder): it saves them only when asked, and only when there is space "
           "before the first partition; to have them, save the disk again with 'ocs-sr -j2' "
           "(in Expert mode: \"Clone the hidden data between MBR and 1st partition\")";
}

// The disk from its sector 2 on, as the hidden data holds it.
class AfterMbrDisk final : public LinearDisk {
public:
    AfterMbrDisk(UniqueFd fd, std::uint64_t size) : file_(std::move(fd), size) {}

    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override {
        if (offset < kSectorSize) {
            error = "the MBR is not read from a Clonezilla image, only the sectors after it";
            return ReadStatus::Error;
        }
        return file_.readAt(offset - kSectorSize, out, error);
    }
    [[nodiscard]] std::uint64_t size() const override { return file_.size() + kSectorSize; }

private:
    FdDisk file_;
};

} // namespace

std::unique_ptr<LinearDisk> openClonezilla(Format, ContainerFile& source, std::string& error) {
    const int folder = source.folder.get();
    std::vector<std::string> disks;
    std::string why;
    const bool wholeDisks = presentBeside(folder, "disk");
    if (wholeDisks ? !readNames(folder, "disk", disks, why) : !mbrsSaved(folder, disks, why)) {
        error = wholeDisks ? "its list of disks ('disk') cannot be read: " + why
                           : "its folder cannot be listed: " + why;
        return nullptr;
    }
    if (disks.empty()) {
        error = wholeDisks ? "its list of disks ('disk') names none (damaged?)"
                           : "this Clonezilla partition image holds no disk's MBR (no file "
                             "named '<disk>-mbr')";
        return nullptr;
    }
    const std::string* disk = &disks.front();
    if (source.member) {
        const auto named = std::ranges::find_if(disks, [&](const std::string& d) {
            return d == *source.member || fileNameOf(d) == *source.member;
        });
        if (named == disks.end()) {
            error = "no disk '" + *source.member + "' in this Clonezilla image; it holds " +
                    listed(disks);
            return nullptr;
        }
        disk = &*named;
    }
    const std::string file = fileNameOf(*disk) + std::string(kHiddenData);
    if (!presentBeside(folder, file)) {
        error = noHiddenData(folder, *disk);
        return nullptr;
    }
    BesideFile hidden;
    if (!openBeside(folder, file, hidden, why)) {
        error = "its hidden data of " + *disk + " ('" + file + "') cannot be opened: " + why;
        return nullptr;
    }
    // Sector 63 ends 62 sectors after the MBR.
    constexpr std::uint64_t kNeeded = kMinimumImageSize - kSectorSize;
    if (hidden.size < kNeeded) {
        error = "the hidden data Clonezilla saved of " + *disk + " ('" + file + "') is " +
                std::to_string(hidden.size) + " bytes and ends before sector 63, which needs " +
                std::to_string(kNeeded) +
                ": the disk's first partition starts at sector 63 or before it, or the file was "
                "cut short";
        return nullptr;
    }
    return std::make_unique<AfterMbrDisk>(std::move(hidden.fd), hidden.size);
}

} // namespace vandrelle::images
