// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "readreport.h"

#include "backends.h"
#include "text/terminaltext.h"

#include <algorithm>
#include <utility>

namespace vandrelle {

namespace {

// Wraps a disk so that reading its two hidden sectors also produces a one-line message on a
// stream. Reads pass straight through to the wrapped disk, and the outcome of each hidden sector
// is kept until sector 63 has been read. The two outcomes are then judged together, so sector 62
// must be read first. A failed read outranks the check for empty sectors, and a present record
// writes nothing.
bool allBytes(SectorView sector, std::uint8_t value) {
    return std::ranges::all_of(sector, [value](std::uint8_t b) { return b == value; });
}

// Forwards every read and keeps what the two hidden sectors' last reads gave.
class ReportingDisk final : public DiskBackend {
public:
    ReportingDisk(std::string program, std::unique_ptr<DiskBackend> disk, std::FILE* err)
        : program_(std::move(program)), disk_(std::move(disk)), err_(err) {
        // Uses disk_, since the disk parameter has already been moved from and is null here.
        path_ = disk_->path();
        subject_ = subjectOf(*disk_);
    }

    bool read(const BiosReadRequest& request, std::span<std::uint8_t, kSectorSize> out) override {
        const bool ok = disk_->read(request, out);
        // error() is not virtual and returns this object's own error_, so the text is copied after
        // each read, whichever sector was asked for.
        error_ = disk_->error();
        const ChsAddress a = chsOf(request);
        if (!isHiddenSector(a))
            return ok;
        const std::uint8_t sector = a.sector;
        Seen& seen = sector == kFirstHiddenSector ? first_ : second_;
        seen.ok = ok;
        seen.error = ok ? std::string() : error_;
        // A failed read leaves the earlier bytes in place; tell() compares bytes only when both
        // reads succeeded.
        if (ok)
            std::copy(out.begin(), out.end(), seen.bytes.begin());
        if (sector == kSecondHiddenSector)
            tell();
        return ok;
    }

private:
    struct Seen {
        bool ok = false;
        std::string error;
        SectorBuffer bytes{};
    };

    void tell() const {
        std::string line;
        // If both reads failed, only sector 62's reason is told.
        if (!first_.ok || !second_.ok)
            line = messageLine(program_, subject_, !first_.ok ? first_.error : second_.error);
        else if (const auto p = recordPresence(first_.bytes, second_.bytes);
                 p != RecordPresence::Present)
            line = messageLine(program_, subject_, absenceText(p));
        if (!line.empty()) {
            std::fwrite(line.data(), 1, line.size(), err_);
            // Flushed at once, so the line isn't held back when err_ is a buffered stream.
            std::fflush(err_);
        }
    }

    std::string program_;
    std::string subject_;
    std::unique_ptr<DiskBackend> disk_;
    // Not owned: it is never closed here and must stay open as long as reads are made.
    std::FILE* err_;
    Seen first_;
    Seen second_;
};

} // namespace

RecordPresence recordPresence(SectorView sector62, SectorView sector63) {
    // Both sectors must share one fill: 62 all 0x00 with 63 all 0xFF counts as Present, as does a
    // single differing byte.
    if (allBytes(sector62, 0x00) && allBytes(sector63, 0x00))
        return RecordPresence::AllZero;
    if (allBytes(sector62, 0xFF) && allBytes(sector63, 0xFF))
        return RecordPresence::AllFF;
    return RecordPresence::Present;
}

std::string_view emptyFill(RecordPresence presence) {
    switch (presence) {
    case RecordPresence::Present:
        break;
    case RecordPresence::AllZero:
        return "all zero";
    case RecordPresence::AllFF:
        return "all 0xFF";
    }
    return {};
}

std::string absenceText(RecordPresence presence) {
    if (presence == RecordPresence::Present)
        return {};
    return "sectors 62 and 63 are empty (" + std::string(emptyFill(presence)) +
           "): this disk holds no maker's record";
}

std::string messageLine(std::string_view program, std::string_view subject,
                        std::string_view reason) {
    std::string line(program);
    line += ": ";
    appendTerminalBytes(line, subject);
    line += ": ";
    appendTerminalBytes(line, reason);
    line += '\n';
    return line;
}

std::string subjectOf(const DiskBackend& disk) {
    return disk.path().empty() ? std::string(kBiosDrive80Name) : disk.path();
}

std::unique_ptr<DiskBackend> reportingReads(std::string program, std::unique_ptr<DiskBackend> disk,
                                            std::FILE* err) {
    // The constructor dereferences the disk, so null is replaced first.
    if (!disk)
        disk = noDisk();
    return std::make_unique<ReportingDisk>(std::move(program), std::move(disk), err);
}

} // namespace vandrelle
