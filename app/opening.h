// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How vandrelle-view opens its SOURCE before the main window shows: on a
// worker thread, so that a long step (an image taken out of an archive, an
// archive looked through) leaves the screen alive, with a progress dialog
// and its Cancel button once the step has taken a moment.

#include "sectors/source.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vandrelle {

// What a job on the worker tells the dialog, and what the dialog tells it.
class ProgressState {
public:
    // The job has come to `done` of `total` (0: not known) of what `label`
    // says. False once Cancel was pressed: the job then ends.
    [[nodiscard]] bool report(const QString& label, std::uint64_t done, std::uint64_t total);

    struct Seen {
        QString label;
        std::uint64_t done = 0;
        std::uint64_t total = 0;
    };
    [[nodiscard]] Seen seen() const;
    void cancel();
    [[nodiscard]] bool cancelled() const;

private:
    mutable std::mutex lock_;
    Seen seen_;
    bool cancelled_ = false;
};

// Runs `job` on a worker thread and returns when it has ended. From
// `showAfter` on, a progress dialog shows what the job reports, and Cancel
// asks it to end. Needs a QApplication.
void runWithProgress(const std::function<void(ProgressState&)>& job,
                     std::chrono::milliseconds showAfter);

// The first disk image a SOURCE holds, as vandrelle-view shows it.
struct OpenedSource {
    std::unique_ptr<DiskBackend> disk;
    std::string subject;    // what messages call it: the SOURCE, or "ARCHIVE: ENTRY"
    std::string error;      // without a disk: why (of `subject`)
    std::string laterError; // with a disk: why the archive could not be read past it
    bool cancelled = false; // Cancel was pressed
    std::size_t images = 0; // the disk images the SOURCE holds
    std::string archive;    // the archive they are in, when they are
    std::string entry;      // the one shown, then
};

[[nodiscard]] OpenedSource openForView(const std::string& name, const SourceOptions& options,
                                       std::chrono::milliseconds showAfter);

// The line that says which of an archive's images is shown, for stderr;
// empty when it holds only the one.
[[nodiscard]] std::string whichImageLine(std::string_view program, const OpenedSource& opened);

} // namespace vandrelle
