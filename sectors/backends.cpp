// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "backends.h"

#include <algorithm>
#include <utility>

namespace vandrelle {

namespace {

// AH 02h is the BIOS read function, AL the number of sectors and DL the drive, 80h being the first
// hard disk. Any other function, count or drive is refused.
bool isDriveRead(const BiosReadRequest& r) {
    return r.ah == 0x02 && r.al == 0x01 && r.dl == 0x80;
}

// One sector from `offset` into `out`, which a failed read leaves as it was;
// `error` says why or is cleared.
bool readSectorAt(LinearDisk& disk, std::uint64_t offset, std::uint8_t sector,
                  std::span<std::uint8_t, kSectorSize> out, std::string& error) {
    // The read goes into a buffer of its own and is copied only on Ok, so whatever a failed read
    // put there never reaches `out`.
    SectorBuffer tmp;
    switch (disk.readAt(offset, tmp, error)) {
    case ReadStatus::Ok:
        std::copy(tmp.begin(), tmp.end(), out.begin());
        error.clear();
        return true;
    case ReadStatus::End:
        error = "too small to hold sector " + std::to_string(sector);
        return false;
    case ReadStatus::Error:
        return false;
    }
    return false;
}

} // namespace

RawDiskBackend::RawDiskBackend(std::unique_ptr<LinearDisk> disk, std::string path,
                               DiskGeometry geometry, Format format)
    : disk_(std::move(disk)), geometry_(geometry) {
    path_ = std::move(path);
    format_ = format;
}

bool RawDiskBackend::read(const BiosReadRequest& request,
                          std::span<std::uint8_t, kSectorSize> out) {
    const ChsAddress a = chsOf(request);
    // Sector 0 has to be refused before the offset is computed, since S - 1 would wrap around in
    // unsigned arithmetic. The cylinder has no check here: one beyond the disk shows up as
    // ReadStatus::End.
    if (!isDriveRead(request) || a.sector == 0 || a.sector > geometry_.sectorsPerTrack ||
        a.head >= geometry_.heads) {
        error_ = "not a one-sector read of drive 80h within its geometry";
        return false;
    }
    // Head 1, sector 1 of cylinder 0 in the default geometry gives (63 + 1 - 1) x 512 = 32,256.
    if (readSectorAt(*disk_, chsToByteOffset(a, geometry_), a.sector, out, error_))
        return true;
    if (format_ != Format::Raw)
        error_ = std::string(formatName(format_)) + " image: " + error_;
    return false;
}

TwoSectorDumpBackend::TwoSectorDumpBackend(std::unique_ptr<LinearDisk> file, std::string path)
    : file_(std::move(file)) {
    path_ = std::move(path);
    format_ = Format::Dump;
}

bool TwoSectorDumpBackend::read(const BiosReadRequest& request,
                                std::span<std::uint8_t, kSectorSize> out) {
    const ChsAddress a = chsOf(request);
    if (!isDriveRead(request) || !isHiddenSector(a)) {
        error_ = "a two-sector dump holds only sectors 62 and 63";
        return false;
    }
    // The check above leaves just two sectors, so sector 62 is at byte 0 and 63 at byte 512, with
    // no geometry involved.
    const std::uint64_t offset = a.sector == kFirstHiddenSector ? 0 : kSectorSize;
    return readSectorAt(*file_, offset, a.sector, out, error_);
}

UnreadableDiskBackend::UnreadableDiskBackend(std::string path, std::string reason) {
    path_ = std::move(path);
    error_ = std::move(reason);
}

bool UnreadableDiskBackend::read(const BiosReadRequest&, std::span<std::uint8_t, kSectorSize>) {
    return false;
}

std::unique_ptr<DiskBackend> noDisk() {
    return std::make_unique<UnreadableDiskBackend>(std::string(), "no hard disk found");
}

std::unique_ptr<DiskBackend> openRawDisk(const std::string& path) {
    OpenedFile file;
    std::string error;
    // A refused open still yields a backend, not null; its reason stays in error_, and every read
    // then returns false.
    if (!openDiskFile(path, file, error))
        return std::make_unique<UnreadableDiskBackend>(path, std::move(error));
    return std::make_unique<RawDiskBackend>(fdDisk(file), path);
}

} // namespace vandrelle
