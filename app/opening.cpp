// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/opening.h"

#include "sectors/readreport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <climits>
#include <thread>

namespace vandrelle {

// Runs a job on a worker thread while the calling thread turns an event loop and polls a progress
// dialog. The two sides meet only in a mutex-guarded state: the job's reports go one way, and
// Cancel comes back as a false return from the next report. Opening a source uses this to walk its
// disks, keep the first one found and count the images offered. The result is filled in on the
// worker and read after the join, so it needs no lock of its own.
bool ProgressState::report(const QString& label, std::uint64_t done, std::uint64_t total) {
    const std::lock_guard hold(lock_);
    seen_.label = label;
    seen_.done = done;
    seen_.total = total;
    return !cancelled_;
}

ProgressState::Seen ProgressState::seen() const {
    const std::lock_guard hold(lock_);
    return seen_;
}

void ProgressState::cancel() {
    const std::lock_guard hold(lock_);
    cancelled_ = true;
}

bool ProgressState::cancelled() const {
    const std::lock_guard hold(lock_);
    return cancelled_;
}

// The job runs off the GUI thread, so it must not touch widgets, and an exception leaving it would
// end the program.
void runWithProgress(const std::function<void(ProgressState&)>& job,
                     std::chrono::milliseconds showAfter) {
    ProgressState state;
    QEventLoop loop;
    std::thread worker([&] {
        job(state);
        // Queued: it quits the loop once the loop runs, whenever the job ends.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QProgressDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Vandrelle"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Names from inside an archive are never read as markup.
    auto* label = new QLabel(&dialog);
    label->setTextFormat(Qt::PlainText);
    dialog.setLabel(label);
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    // Shown when this says, not by the dialog's guess of the time left.
    dialog.setMinimumDuration(INT_MAX);
    // Reaching the maximum would otherwise reset and hide the dialog while the job may still have
    // further steps to report.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setRange(0, 1000);
    dialog.hide();
    QObject::connect(&dialog, &QProgressDialog::canceled, [&] {
        // This only raises the flag; the loop turns on until the job has seen it and returned.
        state.cancel();
        dialog.setLabelText(QStringLiteral("Cancelling\u2026"));
        // Left in place (it is the sender), and pressed once only.
        if (auto* button = dialog.findChild<QPushButton*>())
            button->setEnabled(false);
    });

    QElapsedTimer running;
    running.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Another pass would overwrite the cancelling text with the job's last label.
        if (state.cancelled())
            return;
        // One copy under one lock, so that label, done and total belong to the same report.
        const ProgressState::Seen seen = state.seen();
        // Only a job that reports shows it: a disk that UDisks2 opens for us
        // has a dialog of its own, and no progress to show.
        if (!dialog.isVisible() && !seen.label.isEmpty() && running.elapsed() >= showAfter.count())
            dialog.show();
        if (dialog.labelText() != seen.label)
            dialog.setLabelText(seen.label);
        if (seen.total == 0) {
            dialog.setRange(0, 0); // busy
        } else {
            dialog.setRange(0, 1000);
            // Thousandths keep 64-bit counts within the bar's int range: 300 of 1200 gives 250,
            // and a done beyond total stops at 1000.
            dialog.setValue(static_cast<int>(std::min(seen.done, seen.total) * 1000 / seen.total));
        }
    });
    poll.start(50);
    loop.exec();
    // The worker refers to locals of this function, so it must have ended before they go.
    worker.join();
}

namespace {

// The first disk for the window; the others counted.
class FirstForView final : public DiskVisitor {
public:
    FirstForView(ProgressState& state, QString source)
        : state_(state), source_(std::move(source)) {}

    // Counts each image it is asked about: for three the answers are true, false, false, and the
    // count ends at 3.
    bool wants(std::string_view) override { return images++ == 0; }
    bool found(FoundDisk disk) override {
        if (!first)
            first = std::move(disk);
        return true; // on, to count the others
    }
    bool progress(std::string_view entry, std::uint64_t done, std::uint64_t total) override {
        const QString label =
            entry.empty()
                ? QStringLiteral("Looking through %1\u2026").arg(source_)
                : QStringLiteral("Taking %1 out of %2\u2026")
                      .arg(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())),
                           source_);
        return state_.report(label, done, total);
    }

    std::size_t images = 0;
    std::optional<FoundDisk> first;

private:
    ProgressState& state_;
    QString source_;
};

} // namespace

OpenedSource openForView(const std::string& name, const SourceOptions& options,
                         std::chrono::milliseconds showAfter) {
    OpenedSource opened;
    opened.subject = name;
    runWithProgress(
        [&](ProgressState& state) {
            FirstForView disks(state, QFile::decodeName(name.c_str()));
            std::string error;
            const bool walked = forEachDisk(name, disks, error, options);
            // Cancel is looked at before the outcome, so a disk already found is dropped and no
            // error is given.
            opened.cancelled = state.cancelled();
            if (opened.cancelled)
                return;
            // The subject is still the name as given, which is what this error is about.
            if (!disks.first) {
                opened.error = error;
                return;
            }
            FoundDisk& first = *disks.first;
            opened.subject = entrySubject(first.source, first.entry);
            // A disk can be found without wants() having been asked; the count is then 0 but one
            // disk is there.
            opened.images = std::max<std::size_t>(disks.images, 1);
            if (!first.entry.empty()) {
                opened.archive = first.source;
                opened.entry = first.entry;
            }
            // The walk failed after a disk was found: that disk is still shown, and the reason is
            // kept apart from its own error.
            if (!walked)
                opened.laterError = error;
            opened.disk = std::move(first.disk);
            opened.error = std::move(first.error);
        },
        showAfter);
    return opened;
}

std::string whichImageLine(std::string_view program, const OpenedSource& opened) {
    // Takes in 0 as well, the count left by a cancelled or failed opening.
    if (opened.images < 2)
        return {};
    return messageLine(program, opened.archive,
                       "shows " + opened.entry + ", the first of its " +
                           std::to_string(opened.images) + " disk images; name another as " +
                           opened.archive + "//ENTRY (vandrelle-dump " + opened.archive +
                           " lists them)");
}

} // namespace vandrelle
