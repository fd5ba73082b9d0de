// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-dump's run: each SOURCE read, or drive 80h, and shown, and saved when asked.

#include "dump.h"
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

// One run over the SOURCEs: what it shows, held until kFlushAt, and whether
// everything was read and saved.
class Run {
public:
    Run(const Options& options, std::FILE* out, std::FILE* err)
        : options_(options), output_(out, kProgram), err_(err) {
        // The room beyond kFlushAt takes the report that crosses the mark, so the buffer
        // is made once and never grows.
        buffer_.reserve(kFlushAt + kFlushAt / 4);
    }

    // Drive 80h, when no SOURCE is named.
    void readDrive80(DriveLookup drive80) {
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

    void readNamed(std::string_view source) {
        path_.assign(source);
        if (readSource(path_, record_, error_, options_.format))
            show(path_);
        else
            fail(path_, error_);
    }

    // The exit status, once the rest of the output is out.
    [[nodiscard]] int finish() {
        output_.put(buffer_);
        return output_.finish(err_) ? status_ : 1;
    }

private:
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
            tell(source, absenceText(presence));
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
};

} // namespace

bool readSource(const std::string& path, Record& record, std::string& error,
                std::optional<Format> format) {
    const auto disk = openSource(path, error, images::sourceOptions(format));
    if (!disk)
        return false;
    return decodeFrom(*disk, record, error);
}

int run(Arguments args, std::FILE* out, std::FILE* err) {
    return run(args, out, err, biosDrive80);
}

int run(Arguments args, std::FILE* out, std::FILE* err, DriveLookup drive80) {
    const Parsed parsed = parseArguments(args);
    if (const auto status = answer(parsed, out, err))
        return *status;
    Run run(parsed.options, out, err);
    if (parsed.options.sourceCount == 0)
        run.readDrive80(drive80);
    Sources sources(args);
    for (std::string_view source; sources.next(source);)
        run.readNamed(source);
    return run.finish();
}

} // namespace vandrelle::dump
