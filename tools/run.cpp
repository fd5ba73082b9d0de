// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump's run: each SOURCE read, or drive 80h, and shown, and saved when asked.

#include "dump.h"
#include "progress.h"
#include "save.h"

#include "cmdline/output.h"
#include "images/container.h"
#include "sectors/backends.h"
#include "sectors/drive80.h"
#include "sectors/readreport.h"
#include "sectors/source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <string>

#include <unistd.h>

namespace vandrelle::dump {

namespace {

constexpr std::string_view kOtherSources =
    "a disk image, a block device or a two-sector dump can be named as SOURCE instead";

constexpr std::size_t kFlushAt = 64 * 1024; // bytes of output held before a write

// The dump holds the serial number even with --sanitize, so only its owner
// may read it.
bool saveSectors(const std::string& file, const Record& record, std::string& error) {
    std::array<std::uint8_t, kDumpSize> bytes;
    std::copy(record.sector62.begin(), record.sector62.end(), bytes.begin());
    std::copy(record.sector63.begin(), record.sector63.end(), bytes.begin() + kSectorSize);
    const int failure = saveNewFile(file, bytes);
    if (failure == 0)
        return true;
    if (failure == kNameTakenMeanwhile) {
        error = "cannot save the sectors: something else took the name while they were saved; "
                "left as it is";
        return false;
    }
    error = "cannot save the sectors: " + errnoText(failure);
    if (failure == EEXIST)
        error += "; not overwritten";
    return false;
}

bool decodeFrom(DiskBackend& disk, Record& record, std::string& error) {
    if (!ReadSector(disk, kFirstHiddenSector, record.sector62) ||
        !ReadSector(disk, kSecondHiddenSector, record.sector63)) {
        error = disk.error();
        return false;
    }
    record.texts = decodeRecord(record.sector62, record.sector63);
    record.format = disk.format();
    return true;
}

// The disks one SOURCE holds, each taken as it is found; for --save-sectors
// only the first is taken, after the walk, and the others are counted, for
// the sectors are saved only of a SOURCE that holds one.
class Disks final : public DiskVisitor {
public:
    using Take = std::function<void(FoundDisk&)>;
    Disks(const std::string& source, ProgressLine& line, Take take, bool onlyFirst)
        : source_(source), line_(line), take_(std::move(take)), onlyFirst_(onlyFirst) {}

    void reset() {
        images = 0;
        first.reset();
    }
    bool wants(std::string_view) override { return !onlyFirst_ || images++ == 0; }
    bool found(FoundDisk disk) override {
        line_.clear();
        if (onlyFirst_)
            first = std::move(disk);
        else
            take_(disk);
        return true;
    }
    bool progress(std::string_view entry, std::uint64_t done, std::uint64_t total) override {
        line_.update(entrySubject(source_, entry),
                     entry.empty() ? "looking through it" : "taking it out", done, total);
        return true;
    }

    std::size_t images = 0; // of an archive, when only the first is taken
    std::optional<FoundDisk> first;

private:
    const std::string& source_;
    ProgressLine& line_;
    Take take_;
    bool onlyFirst_;
};

// The progress line on `err`, drawn only where it is a terminal.
ProgressLine progressLineOn(std::FILE* err) {
    const int fd = ::fileno(err);
    return ProgressLine(err, fd >= 0 && ::isatty(fd) == 1, ProgressLine::columnsOf(fd));
}

// One run over the SOURCEs: what it shows, held until kFlushAt, and whether
// everything was read and saved.
class Run {
public:
    Run(const Options& options, std::FILE* out, std::FILE* err, DeviceOpener opener)
        : options_(options), output_(out, kProgram), err_(err), line_(progressLineOn(err)),
          disks_(
              path_, line_, [this](FoundDisk& disk) { take(disk); },
              options.saveSectors.has_value()),
          sourceOptions_(images::sourceOptions(options.format)) {
        sourceOptions_.deviceOpener = opener;
        // The room beyond kFlushAt takes the report that crosses the mark, so the buffer
        // is made once and never grows.
        buffer_.reserve(kFlushAt + kFlushAt / 4);
    }
    // disks_ calls back into this run, so it stays where it was made.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Drive 80h, when no SOURCE is named.
    void readDrive80(const DriveLookup& drive80) {
        const auto disk = drive80();
        const std::string source = subjectOf(*disk);
        if (decodeFrom(*disk, record_, error_)) {
            show(source);
            return;
        }
        // The user named no disk, so say which one was tried and what else works.
        const std::string subject =
            disk->path().empty() ? source : source + " (" + std::string(kBiosDrive80Name) + ")";
        fail(subject, error_ + "; " + std::string(kOtherSources));
    }

    // A SOURCE named: each disk it holds (of an archive, the disk images among its
    // entries), or with --save-sectors its one disk.
    void readNamed(std::string_view source) {
        path_.assign(source);
        disks_.reset();
        const bool walked = forEachDisk(path_, disks_, error_, sourceOptions_);
        line_.clear();
        if (disks_.first) {
            if (disks_.images > 1)
                fail(path_, "it holds " + std::to_string(disks_.images) +
                                " disk images: name the one to save the sectors of as " + path_ +
                                "//ENTRY");
            else if (walked)
                take(*disks_.first);
        }
        if (!walked)
            fail(path_, error_);
    }

    // The exit status, once the rest of the output is out.
    [[nodiscard]] int finish() {
        output_.put(buffer_);
        return output_.finish(err_) ? status_ : 1;
    }

private:
    // A disk a SOURCE holds, read and shown, or its failure told.
    void take(FoundDisk& disk) {
        record_.entry = disk.entry;
        if (disk.disk && decodeFrom(*disk.disk, record_, error_))
            show(disk.source);
        else
            fail(entrySubject(disk.source, disk.entry), disk.disk ? error_ : disk.error);
    }

    // A record read: shown, then saved when asked.
    void show(std::string_view source) {
        if (options_.sanitize) {
            for (const Field f : kSanitizedFields)
                record_.texts[index(f)] = kHidden;
        }
        if (options_.json) {
            appendJsonLine(buffer_, source, record_);
        } else {
            if (!first_)
                buffer_ += '\n';
            appendReport(buffer_, source, record_, options_.hex, options_.sanitize);
        }
        first_ = false;
        // The report stays as callers expect it; the note goes beside it.
        if (const auto presence = recordPresence(record_.sector62, record_.sector63);
            presence != RecordPresence::Present)
            tell(entrySubject(source, record_.entry), absenceText(presence));
        if (buffer_.size() >= kFlushAt) {
            output_.put(buffer_);
            buffer_.clear();
        }
        std::string why;
        if (options_.saveSectors && !saveSectors(*options_.saveSectors, record_, why))
            fail(*options_.saveSectors, why);
    }

    // What was shown so far goes out ahead of a line on stderr.
    void tell(std::string_view subject, std::string_view reason) {
        output_.put(buffer_);
        buffer_.clear();
        output_.flush();
        const std::string line = messageLine(kProgram, subject, reason);
        std::fwrite(line.data(), 1, line.size(), err_);
    }

    void fail(std::string_view subject, std::string_view reason) {
        tell(subject, reason);
        status_ = 1;
    }

    const Options& options_;
    cmdline::Output output_;
    std::FILE* err_;
    std::string buffer_;
    std::string path_; // one for all SOURCEs: it grows to the longest name and no further
    std::string error_;
    Record record_;
    bool first_ = true;
    int status_ = 0;
    ProgressLine line_;
    Disks disks_; // reads path_ and draws on line_, declared above it
    SourceOptions sourceOptions_;
};

} // namespace

bool readSource(const std::string& path, Record& record, std::string& error,
                std::optional<Format> format, DeviceOpener opener) {
    auto options = images::sourceOptions(format);
    options.deviceOpener = opener;
    FoundDisk first;
    if (!openFirstDisk(path, first, error, options))
        return false;
    record.entry = first.entry;
    if (!first.disk) {
        error = entrySubject(record.entry, first.error);
        return false;
    }
    return decodeFrom(*first.disk, record, error);
}

int run(Arguments args, std::FILE* out, std::FILE* err, DeviceOpener opener) {
    return run(
        args, out, err, [opener] { return biosDrive80(opener); }, opener);
}

int run(Arguments args, std::FILE* out, std::FILE* err, const DriveLookup& drive80,
        DeviceOpener opener) {
    const Parsed parsed = parseArguments(args);
    if (const auto status = answer(parsed, out, err))
        return *status;
    Run run(parsed.options, out, err, opener);
    if (parsed.options.sourceCount == 0)
        run.readDrive80(drive80);
    Sources sources(args);
    for (std::string_view source; sources.next(source);)
        run.readNamed(source);
    return run.finish();
}

} // namespace vandrelle::dump
