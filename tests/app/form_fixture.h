// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the main window suites share: a scene in a temporary current directory
// with empty configuration folders, a window built in it with the error box
// captured and the smooth steps paced by a fake clock, and a record of two
// sectors built in code.

#include "app/mainunit.h"
#include "app/setupfile.h"
#include "sectors/backends.h"
#include "sectors/source.h"
#include "tests/support/tempcwd.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace vandrelle::test {

// A record of two sectors: put these bytes at this offset.
struct Record {
    SectorBuffer s62{};
    SectorBuffer s63{};
    Record& at62(std::size_t offset, std::string_view bytes) {
        std::copy(bytes.begin(), bytes.end(), s62.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }
    Record& at63(std::size_t offset, std::string_view bytes) {
        std::copy(bytes.begin(), bytes.end(), s63.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }
};

// An environment variable set, or unset, while the object lives; its old value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::optional<QByteArray>& value) const {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// The user's configuration folder and two of the system's, empty, in a temporary
// directory, standing for $XDG_CONFIG_HOME and $XDG_CONFIG_DIRS while the object lives:
// a window under test never reads a setup file of the machine's. $HOME is restored
// too, for the tests that change it.
class ConfigFolders {
public:
    ConfigFolders()
        : user_("HOME", qgetenv("HOME")), home_("XDG_CONFIG_HOME", QFile::encodeName(path("home"))),
          dirs_("XDG_CONFIG_DIRS", QFile::encodeName(path("first") + u':' + path("second"))) {
        for (const char* folder : {"home", "first", "second"})
            QDir().mkpath(path(folder) + QStringLiteral("/vandrelle"));
    }

    // A folder of the temporary directory: "home", "first", "second" or any other.
    [[nodiscard]] QString path(const char* folder) const {
        return root_.filePath(QLatin1String(folder));
    }
    // Where a setup file in that folder lies.
    [[nodiscard]] QString setupPath(const char* folder) const {
        return path(folder) + QStringLiteral("/vandrelle/") + QLatin1String(kSetupFileName);
    }
    void writeSetup(const char* folder, const std::string& bytes) const {
        std::ofstream(QFile::encodeName(setupPath(folder)).toStdString(), std::ios::binary)
            << bytes;
    }

private:
    QTemporaryDir root_;
    ScopedEnv user_;
    ScopedEnv home_;
    ScopedEnv dirs_;
};

// The pixels of `shown` in no colour of `picture`: a picture stretched without
// smoothing has none, where a blend of two neighbours would be one.
inline int foreignPixels(const QImage& shown, const QImage& picture) {
    const QImage own = picture.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colours;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            colours.insert(own.pixel(x, y));
    int foreign = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            foreign += colours.count(shown.pixel(x, y)) == 0 ? 1 : 0;
    return foreign;
}

// What the error box was asked to show.
struct ErrorBoxCall {
    QString title;
    QString text;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_.emplace();
        dir_.emplace();
    }
    void TearDown() override {
        dir_.reset();
        config_.reset();
        // A box nobody expected is a failure of the test that caused it.
        EXPECT_TRUE(errorBoxCalls_.empty()) << errorBoxCalls_.front().text.toStdString();
    }

    void setupFile(const std::string& bytes) const { dir_->write(kSetupFileName, bytes); }
    [[nodiscard]] const ConfigFolders& config() const { return *config_; }

    // The record as a two-sector dump, read through the dump backend.
    [[nodiscard]] std::unique_ptr<DiskBackend> dump(const Record& record) const {
        const std::string path = dir_->filePath(QStringLiteral("record.bin")).toStdString();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(record.s62.data()),
                  std::streamsize(record.s62.size()));
        out.write(reinterpret_cast<const char*>(record.s63.data()),
                  std::streamsize(record.s63.size()));
        out.close();
        std::string error;
        auto disk = openSource(path, error);
        EXPECT_TRUE(disk) << error;
        return disk;
    }

    // A window as a program start makes it, with no disk unless one is given. Each
    // smooth step waits out its floor on the fake clock, so no test waits.
    [[nodiscard]] std::unique_ptr<TForm1> makeForm(std::unique_ptr<DiskBackend> disk = nullptr) {
        auto form = std::make_unique<TForm1>(disk ? std::move(disk) : noDisk(),
                                             [this](const QString& title, const QString& text) {
                                                 errorBoxCalls_.push_back({title, text});
                                             });
        form->setStepPacer(StepPacer([this] { return now_; },
                                     [this](StepPacer::Clock::time_point due) {
                                         now_ = due;
                                         ++floorsWaited_;
                                     }));
        return form;
    }

    static void showAndActivate(TForm1& form) {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    static void press(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keyClick(target, key, modifiers);
    }

    // What the error box of the windows made here was asked to show.
    std::vector<ErrorBoxCall> errorBoxCalls_;
    // The fake clock: the time smooth steps have waited for, and how often.
    StepPacer::Clock::time_point now_{};
    int floorsWaited_ = 0;

private:
    std::optional<ConfigFolders> config_;
    std::optional<InTempDir> dir_;
};

} // namespace vandrelle::test
