// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The FluidSynth module as the programs meet it: found beside the running program,
// loaded at the first Open, and its sound output let go when the music ends; and the
// music found by its bare name. This program sits one folder down the build tree, as the
// programs do, so the module and the build's share/vandrelle are found.

#include "modules/module.h"
#include "sound/fluidmodule.h"
#include "sound/mediaplayer.h"
#include "tests/sound/soundtest.h"
#include "tests/support/case_name.h"
#include "tests/support/mapped.h"
#include "tests/support/tempcwd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vandrelle;

const auto* const silentSound = ::testing::AddGlobalTestEnvironment(new SilentSoundDevice);

namespace {

bool isMapped(const char* library) {
    return !mappedLines(library).empty();
}

struct ModuleNameCase {
    const char* name;
    std::string module;
};

class ModuleNames : public ::testing::TestWithParam<ModuleNameCase> {};

TEST_P(ModuleNames, AreRefusedUnlessAPlainFileName) {
    std::string error;
    EXPECT_EQ(loadModule(GetParam().module, error), nullptr);
    EXPECT_NE(error.find("not a module name"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    All, ModuleNames,
    ::testing::Values(ModuleNameCase{"Empty", ""}, ModuleNameCase{"Dot", "."},
                      ModuleNameCase{"DotDot", ".."},
                      ModuleNameCase{"PathUpAndDown", "../vandrelle/vandrelle-fluidsynth"},
                      ModuleNameCase{"AbsolutePath", "/usr/lib/x86_64-linux-gnu/libfluidsynth"},
                      ModuleNameCase{"NulInside", std::string("vandrelle-fluidsynth\0x", 22)}),
    test::ByName{});

TEST(ModuleLoader, FindsTheFluidSynthModuleBesideTheProgram) {
    std::string error;
    void* module = loadModule(FluidModuleName, error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_NE(moduleFunction<decltype(vandrelle_new_fluidsynth_player_1)>(module, FluidPlayerEntry,
                                                                          error),
              nullptr)
        << error;
    EXPECT_EQ(moduleSymbol(module, "vandrelle_no_such_entry", error), nullptr);
    EXPECT_NE(error.find("vandrelle_no_such_entry"), std::string::npos) << error;
}

TEST(ModuleLoader, SaysWhyAModuleIsMissing) {
    std::string error;
    EXPECT_EQ(loadModule("vandrelle-no-such-module", error), nullptr);
    EXPECT_NE(error.find(moduleDirectory(error) + "/vandrelle-no-such-module.so"),
              std::string::npos)
        << error;
}

// Until the module and its sound bank are ready, an Open waits for them off this thread.
bool waitUntilReady(const MediaPlayer& media) {
    return QTest::qWaitFor([&] { return !media.IsOpening(); }, 20000);
}

TEST(DefaultPlayer, AMissingFileLeavesThePlayerClosedAndOnceReadyOpenSaysSo) {
    QTemporaryDir dir;
    MediaPlayer media;
    media.SetFileName(dir.filePath(QStringLiteral("SYSCONF.OBR")));
    media.Open();
    ASSERT_TRUE(waitUntilReady(media));
    EXPECT_FALSE(media.IsOpen());
    EXPECT_FALSE(media.playButton()->isEnabled());
    EXPECT_THROW(media.Open(), MediaError);
    EXPECT_FALSE(media.IsOpen());
}

// A sequencer that only notes the file it is asked to open.
class NamingPlayer : public MidiPlayer {
public:
    explicit NamingPlayer(QString& opened) : opened_(opened) {}
    void open(const QString& fileName) override { opened_ = fileName; }
    void play() override {}
    void stop() override {}
    void close() override {}
    [[nodiscard]] bool isOpen() const override { return !opened_.isEmpty(); }

private:
    QString& opened_;
};

struct BareNameCase {
    const char* name;
    const char* file;                      // the form's name for the music
    std::function<void(const char*)> here; // what the current folder gets under that name
    const char* opened;                    // what the sequencer is given; nullptr: the
                                           // installed music
};

void PrintTo(const BareNameCase& c, std::ostream* os) {
    *os << c.name;
}

class BareName : public ::testing::TestWithParam<BareNameCase> {};

TEST_P(BareName, IsTheFileHereAndElseTheInstalledOne) {
    const BareNameCase& c = GetParam();
    const InTempDir here;
    if (c.here) {
        c.here(c.file);
    }
    QString opened;
    MediaPlayer media(nullptr, std::make_unique<NamingPlayer>(opened));
    media.SetFileName(QString::fromLatin1(c.file));
    media.Open();
    if (c.opened != nullptr) {
        EXPECT_EQ(opened, QString::fromLatin1(c.opened));
        return;
    }
    // The build's copy, where an install has its own.
    EXPECT_TRUE(opened.endsWith(QStringLiteral("/share/vandrelle/SYSCONF.OBR")))
        << opened.toStdString();
    QFile installed(opened);
    QFile committed(QStringLiteral(VANDRELLE_MUSIC_FILE));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), committed.readAll());
}

void writeHere(const char* name) {
    std::ofstream(name) << "no tune";
}

INSTANTIATE_TEST_SUITE_P(
    DefaultPlayer, BareName,
    ::testing::Values(
        // Started in another folder, as from the desktop's menu.
        BareNameCase{"MissingHereIsTheInstalledMusic", "SYSCONF.OBR", {}, nullptr},
        BareNameCase{"AFileHereComesFirst", "SYSCONF.OBR", writeHere, "SYSCONF.OBR"},
        BareNameCase{"AnythingHereComesFirst", "SYSCONF.OBR",
                     [](const char* name) { ASSERT_EQ(::symlink("nowhere", name), 0); },
                     "SYSCONF.OBR"},
        BareNameCase{"FoundNowhereStaysTheBareName", "NOSUCH.MID", {}, "NOSUCH.MID"},
        BareNameCase{"APathIsTakenAsItStands", "./SYSCONF.OBR", {}, "./SYSCONF.OBR"}),
    test::ByName{});

TEST(DefaultPlayer, LoadsTheModuleAtOpenAndLetsTheOutputGoWhenTheMusicEnds) {
    QTemporaryDir dir;
    MediaPlayer media;
    media.SetFileName(writeFile(dir, QStringLiteral("SYSCONF.OBR"), shortTune(3)));
    EXPECT_FALSE(isMapped("libfluidsynth"));
    const qsizetype threads = threadCount();

    media.Open();
    ASSERT_TRUE(waitUntilReady(media));
    EXPECT_TRUE(isMapped("libfluidsynth"));
    EXPECT_TRUE(media.IsOpen());
    EXPECT_TRUE(media.playButton()->isEnabled());
    EXPECT_EQ(threadCount(), threads);

    media.Play();
    EXPECT_TRUE(media.IsPlaying());
    EXPECT_GT(threadCount(), threads);
    // The control looks in on the music from its own timer; nothing else asks.
    QElapsedTimer clock;
    clock.start();
    while (media.IsPlaying() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_FALSE(media.IsPlaying());
    EXPECT_EQ(threadCount(), threads);
    EXPECT_TRUE(media.IsOpen());

    // The buttons stay usable: Play again, then Stop lets the output go at once.
    media.playButton()->click();
    EXPECT_TRUE(media.IsPlaying());
    media.stopButton()->click();
    EXPECT_FALSE(media.IsPlaying());
    EXPECT_EQ(threadCount(), threads);
    media.Close();
    EXPECT_FALSE(media.IsOpen());

    // Ready once, the sequencer opens again at once, its sound bank already loaded.
    media.Open();
    EXPECT_FALSE(media.IsOpening());
    EXPECT_TRUE(media.IsOpen());
    media.Play();
    EXPECT_TRUE(media.IsPlaying());
}

TEST(DefaultPlayer, TheFirstOpenReturnsAtOnceAndTheMusicFollowsWhenReady) {
    MediaPlayer media;
    media.SetFileName(QStringLiteral(VANDRELLE_MUSIC_FILE));
    const qsizetype threads = threadCount();
    media.Open();
    media.Play();
    // The module and the sound bank load on a thread of their own meanwhile.
    EXPECT_TRUE(media.IsOpening());
    EXPECT_FALSE(media.IsOpen());
    EXPECT_FALSE(media.IsPlaying());
    EXPECT_FALSE(media.playButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return media.IsPlaying(); }, 20000));
    EXPECT_TRUE(media.playButton()->isEnabled());
    media.Stop();
    // The thread that loaded them is gone; so is the sound output's.
    EXPECT_EQ(threadCount(), threads);
}

struct EarlyEndCase {
    const char* name;
    // What happens while the sound bank still loads.
    std::function<void(std::unique_ptr<MediaPlayer>&)> meanwhile;
};

void PrintTo(const EarlyEndCase& c, std::ostream* out) {
    *out << c.name;
}

class DefaultPlayerWhileLoading : public ::testing::TestWithParam<EarlyEndCase> {};

TEST_P(DefaultPlayerWhileLoading, EndsCleanlyWithNoThreadLeft) {
    auto media = std::make_unique<MediaPlayer>();
    media->SetFileName(QStringLiteral(VANDRELLE_MUSIC_FILE));
    const qsizetype threads = threadCount();
    media->Open();
    media->Play();
    ASSERT_TRUE(media->IsOpening());
    GetParam().meanwhile(media);
    if (media) {
        ASSERT_TRUE(waitUntilReady(*media));
        // Called off: nothing opened, nothing plays.
        EXPECT_FALSE(media->IsOpen());
        EXPECT_FALSE(media->IsPlaying());
    }
    EXPECT_EQ(threadCount(), threads);
    // Nothing is left to arrive for a control that has gone.
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(All, DefaultPlayerWhileLoading,
                         ::testing::Values(EarlyEndCase{"Destroyed",
                                                        [](std::unique_ptr<MediaPlayer>& media) {
                                                            media.reset();
                                                        }},
                                           EarlyEndCase{"Closed",
                                                        [](std::unique_ptr<MediaPlayer>& media) {
                                                            media->Close();
                                                        }},
                                           EarlyEndCase{"ClosedThenDestroyed",
                                                        [](std::unique_ptr<MediaPlayer>& media) {
                                                            media->Close();
                                                            media.reset();
                                                        }}),
                         test::ByName{});

} // namespace
