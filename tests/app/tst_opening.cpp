// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How vandrelle-view opens its SOURCE: the progress dialog and its Cancel,
// and the window over each disk image of each archive made at test time
// (make_archives.py), box for box as over the raw image it came from.

#include "tests/app/form_fixture.h"
#include "tests/images/archive_fixtures.h"

#include "app/opening.h"
#include "images/container.h"
#include "toolkit/readonlyedit.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace vandrelle {
namespace {

// The dialog is made inside runWithProgress, which hands out no pointer to it, so it is looked for
// among the top-level windows. Null when none is visible, either not yet or no longer.
QProgressDialog* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Calls `step` on the event loop that runWithProgress runs, until it returns true.
void whileRunning(std::function<bool()> step) {
    // Set up before runWithProgress is called, since that call blocks; the timer first ticks once
    // its event loop runs.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step = std::move(step)] {
        // The timer is still emitting timeout here, so it is left to the event loop to delete.
        if (step())
            timer->deleteLater();
    });
    timer->start(10);
}

TEST(Progress, TheDialogShowsWhatTheJobSaysAndCancelEndsIt) {
    QString label;
    bool plain = false;
    whileRunning([&] {
        QProgressDialog* dialog = shownDialog();
        if (dialog == nullptr)
            return false;
        // Label and format are read before the click, which ends the job and with it the dialog.
        label = dialog->labelText();
        plain = dialog->findChild<QLabel*>()->textFormat() == Qt::PlainText;
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        // False means another try on the next tick, 10 ms later.
        if (cancel == nullptr)
            return false;
        cancel->click();
        return true;
    });
    int reports = 0;
    runWithProgress(
        [&](ProgressState& state) {
            // Until Cancel, with a bound that a working dialog never reaches.
            for (std::uint64_t done = 0; done < 100'000'000; ++done) {
                ++reports;
                // The modulo keeps the progress between 0 and 999 of 1000 however long the loop
                // runs. A false return is how Cancel reaches the job.
                if (!state.report(QStringLiteral("Taking <b>x</b>.vhd out of a.zip"), done % 1000,
                                  1000))
                    return;
                std::this_thread::yield();
            }
        },
        std::chrono::milliseconds(0));
    EXPECT_EQ(label, QStringLiteral("Taking <b>x</b>.vhd out of a.zip"));
    EXPECT_TRUE(plain); // names from an archive are never read as markup
    // Had Cancel not stopped the job, the loop would have run out with exactly 100,000,000
    // reports.
    EXPECT_LT(reports, 100'000'000);
    EXPECT_EQ(shownDialog(), nullptr);
}

// The job waits on a condition variable while the event loop goes on ticking, which gives a dialog
// about 200 ms (20 looks, 10 ms apart) in which to appear by mistake.
TEST(Progress, AJobThatReportsNothingShowsNoDialog) {
    std::mutex lock;
    std::condition_variable wake;
    bool release = false;
    int looks = 0;
    bool everShown = false;
    // Twenty looks on the event loop, then the job may end.
    whileRunning([&] {
        // Once true it stays true, so a dialog seen in one look and gone by the next still counts.
        everShown = everShown || shownDialog() != nullptr;
        if (++looks < 20)
            return false;
        // Changed under the mutex, so the job cannot miss the wake-up between testing the flag and
        // going to sleep.
        const std::lock_guard hold(lock);
        release = true;
        wake.notify_all();
        return true;
    });
    runWithProgress(
        [&](ProgressState&) {
            std::unique_lock hold(lock);
            // The predicate covers a release that came before the wait. The 30 seconds let the job
            // end even if the looks never finish, and the check of release below then fails
            // instead of the test hanging.
            wake.wait_for(hold, std::chrono::seconds(30), [&] { return release; });
        },
        std::chrono::milliseconds(0));
    EXPECT_TRUE(release);
    EXPECT_FALSE(everShown);
}

// --- the window over archives ---------------------------------------------------

class Opening : public test::FormTest {
protected:
    // The archives are made once and shared by the tests of the suite, which only read them.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        for (test::ArchiveRow& row : test::makeArchives(*dir_)) {
            if (row.kind == "entry")
                entries_.push_back(std::move(row));
        }
        // With an empty list the loops over entries would pass without checking anything.
        ASSERT_GT(entries_.size(), 20u);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // The fifty boxes of a window over `disk`.
    std::vector<QString> boxes(std::unique_ptr<DiskBackend> disk) {
        // The form takes over the disk and dies on return, so the texts are copied out in a fixed
        // field order that lets two windows be compared element by element.
        auto form = makeForm(std::move(disk));
        std::vector<QString> texts;
        for (const Field field : kDisplayStageOrder)
            texts.push_back(form->editFor(field)->text());
        return texts;
    }

    std::vector<QString> imageBoxes(const std::string& image) {
        std::string error;
        auto disk = openSource(dir_->file(image), error);
        // ASSERT_TRUE returns without a value, so it cannot be used in a function that returns
        // one.
        EXPECT_TRUE(disk) << image << ": " << error;
        return boxes(std::move(disk));
    }

    using Entry = test::ArchiveRow;
    static test::TempDir* dir_;
    static std::vector<Entry> entries_;
};

test::TempDir* Opening::dir_ = nullptr;
std::vector<Opening::Entry> Opening::entries_;

TEST_F(Opening, EachImageOfEachArchiveShowsAsItsRawImageDoes) {
    // Entries that are not plain count too, though the loop below skips them: an archive's image
    // count covers both.
    std::map<std::string, std::size_t> held;
    for (const Entry& e : entries_)
        ++held[e.source];
    for (const Entry& e : entries_) {
        if (!e.plain)
            continue;
        // Archive path, two slashes, entry name: this picks one image, so the count is 1 and there
        // is no line about which image was chosen.
        const std::string named = dir_->file(e.source) + "//" + e.name;
        OpenedSource opened =
            openForView(named, images::sourceOptions(), std::chrono::milliseconds(500));
        ASSERT_TRUE(opened.disk) << named << ": " << opened.error;
        EXPECT_EQ(opened.subject, dir_->file(e.source) + ": " + e.name);
        EXPECT_EQ(opened.images, 1u) << named;
        EXPECT_EQ(whichImageLine("vandrelle-view", opened), "");
        // Moving the disk out empties opened.disk, so this comes after the other checks.
        EXPECT_EQ(boxes(std::move(opened.disk)), imageBoxes(e.image)) << named;
    }
    // The archive alone: its first image, and how many it holds.
    for (const auto& [name, count] : held) {
        const std::string& archive = name; // a binding no lambda may capture
        OpenedSource opened = openForView(dir_->file(archive), images::sourceOptions(),
                                          std::chrono::milliseconds(500));
        ASSERT_TRUE(opened.disk) << archive << ": " << opened.error;
        EXPECT_EQ(opened.images, count) << archive;
        EXPECT_EQ(opened.archive, dir_->file(archive));
        // When the image opened has no plain row, the box comparison is left out, but the count
        // and the line are still checked.
        const auto first = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return e.source == archive && e.plain && e.name == opened.entry;
        });
        if (first != entries_.end()) {
            EXPECT_EQ(boxes(std::move(opened.disk)), imageBoxes(first->image)) << archive;
        }
        const std::string line = whichImageLine("vandrelle-view", opened);
        // The line is empty exactly when the archive holds one image; with three it must contain
        // "the first of its 3 disk images".
        EXPECT_EQ(line.empty(), count == 1) << line;
        if (count > 1) {
            EXPECT_NE(line.find("the first of its " + std::to_string(count) + " disk images"),
                      std::string::npos)
                << line;
        }
    }
}

TEST_F(Opening, AnArchiveWithoutAnImageIsAnError) {
    const std::string archive = dir_->file("archives/text.zip");
    OpenedSource opened =
        openForView(archive, images::sourceOptions(), std::chrono::milliseconds(500));
    EXPECT_FALSE(opened.disk);
    // Tells a failure from a Cancel, which also ends without a disk.
    EXPECT_FALSE(opened.cancelled);
    EXPECT_EQ(opened.subject, archive);
    // Matched only as far as the first file name, so the rest of the listing is left open.
    EXPECT_NE(opened.error.find("holds no disk image (5 files: README.TXT"), std::string::npos)
        << opened.error;
}

} // namespace
} // namespace vandrelle
