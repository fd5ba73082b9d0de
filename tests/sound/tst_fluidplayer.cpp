// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "modules/module.h"
#include "sound/fluidplayer.h"
#include "sound/mediaplayer.h"
#include "tests/sound/soundtest.h"
#include "tests/support/case_name.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Tests playback from the FluidSynth player up to the MediaPlayer control that drives it. The
// player tests open, play and render real tunes, and use the number of threads in the process to
// tell whether the sound output is held. The MediaPlayer tests swap in a scripted sequencer whose
// slow prepare() runs on another thread and logs its calls, so requests made while it gets ready
// can be checked in order. Registering the environment here, before main, points ALSA at the null
// device ahead of the tests; GoogleTest then owns and deletes the object.
const auto* const silentSound = ::testing::AddGlobalTestEnvironment(new SilentSoundDevice);

using namespace vandrelle;

namespace {

QByteArray oneNoteMidi() {
    return shortTune(1);
}

struct OpenErrorCase {
    const char* name;
    const char* file;        // written into the temporary folder unless "missing"
    bool midi;               // the file holds a MIDI file, else some other bytes
    bool soundfontAvailable; // the system sound banks, or only one that is not there
    // The outputs offered to the player. A list with no usable entry must make open() fail.
    QStringList drivers;
};

void PrintTo(const OpenErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class FluidPlayerOpen : public ::testing::TestWithParam<OpenErrorCase> {};

// The file is opened by a relative name from inside the temporary folder, so a stray file that an
// output writes to the current folder turns up in the listing at the end.
TEST_P(FluidPlayerOpen, FailsWithAnErrorAndStaysClosed) {
    const OpenErrorCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Kept so that the working folder can be put back before the temporary one is removed.
    const QString start = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    QString path = dir.filePath(QStringLiteral("SYSCONF.OBR"));
    if (QString::fromLatin1(c.file) != QLatin1String("missing")) {
        // The length is given because the bytes contain zeros: taken as a C string, the array
        // would end after the fifth byte instead of holding all 16.
        path = writeFile(dir, QString::fromLatin1(c.file),
                         c.midi ? oneNoteMidi() : QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16));
    }
    writeFile(dir, QStringLiteral("text.sf2"), "not a sound bank");
    FluidOptions options;
    if (!c.soundfontAvailable) {
        // One path does not exist and the other exists without being a sound bank, so both ways of
        // being unusable are covered.
        options.soundfonts = {dir.filePath("none.sf2"), dir.filePath("text.sf2")};
        options.useFluidDefault = false;
    }
    options.audioDrivers = c.drivers;
    FluidSynthPlayer player(options);

    EXPECT_THROW(player.open(QStringLiteral("SYSCONF.OBR")), MediaError);
    EXPECT_FALSE(player.isOpen());
    // A failed open leaves the player as if it had not been opened: play() throws, while stop()
    // and close() must pass quietly.
    EXPECT_THROW(player.play(), MediaError);
    player.stop();
    player.close();
    // Nothing was written beside the music, whatever the outputs tried.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    // The two allowed files are SYSCONF.OBR and text.sf2, both written by the test itself.
    EXPECT_LE(left.size(), 2) << left.join(", ").toStdString();
    ASSERT_TRUE(QDir::setCurrent(start));
}

INSTANTIATE_TEST_SUITE_P(
    All, FluidPlayerOpen,
    ::testing::Values(
        OpenErrorCase{"MissingFile", "missing", true, true, {"alsa"}},
        OpenErrorCase{"NotMidi", "SYSCONF.OBR", false, true, {"alsa"}},
        OpenErrorCase{"NoSoundfont", "SYSCONF.OBR", true, false, {"alsa"}},
        // The file output is never used, so with nothing else there is no sound output.
        OpenErrorCase{"OnlyTheFileOutput", "SYSCONF.OBR", true, true, {"file"}},
        OpenErrorCase{"NoOutputAtAll", "SYSCONF.OBR", true, true, {}},
        OpenErrorCase{"UnknownOutput", "SYSCONF.OBR", true, true, {"no-such-output"}}),
    test::ByName{});

TEST(FluidPlayerSoundfont, TakesTheFirstUsableBankOfTheList) {
    QTemporaryDir dir;
    const QString text = writeFile(dir, "text.sf2", "not a sound bank");
    FluidOptions options;
    options.soundfonts = {dir.filePath("none.sf2"), text, "/usr/share/sounds/sf2/TimGM6mb.sf2"};
    options.useFluidDefault = false;
    if (!QFile::exists(options.soundfonts.last())) {
        GTEST_SKIP() << "no TimGM6mb sound bank here";
    }
    EXPECT_EQ(findSoundfont(options), options.soundfonts.last());
    // With the one usable bank taken off, the same list must give an empty result. That proves the
    // other two were passed over and that no default bank filled in.
    options.soundfonts.removeLast();
    EXPECT_TRUE(findSoundfont(options).isEmpty());
}

// ALSA's null device, as the suite's environment sets it up.
FluidOptions nullDevice() {
    FluidOptions options;
    options.audioDrivers = {"alsa"};
    // The sound bank settings keep their defaults, so a test that opens a tune with these options
    // needs a bank that the default search can find.
    options.alsaDevice = "null";
    return options;
}

TEST(FluidPlayerLive, PlaysStopsAndReopens) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "tune.mid", oneNoteMidi());
    FluidSynthPlayer player(nullDevice());
    ASSERT_NO_THROW(player.open(path));
    EXPECT_TRUE(player.isOpen());
    EXPECT_EQ(player.audioDriver(), QStringLiteral("alsa"));
    EXPECT_FALSE(player.soundfont().isEmpty());
    player.play();
    // Playing twice in a row is allowed, as are stopping twice and closing twice further down.
    player.play();
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    // Stop keeps the file open, so the music can start again without another open().
    player.play();
    // Opening while a tune plays ends that tune and leaves the new one waiting for play().
    player.open(path);
    EXPECT_TRUE(player.isOpen());
    EXPECT_FALSE(player.isPlaying());
    player.play();
    player.close();
    EXPECT_FALSE(player.isOpen());
    EXPECT_FALSE(player.isPlaying());
    player.close();
    EXPECT_THROW(player.play(), MediaError);
}

TEST(FluidPlayerLive, HoldsTheSoundOutputOnlyWhileTheMusicPlays) {
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    FluidSynthPlayer player(nullDevice());
    // The baseline is taken once the player exists but before it opens anything. Later counts
    // equal to it mean that no output thread is left.
    const qsizetype threads = threadCount();

    // Open tries the output and closes it again, and loads the sound bank without
    // leaving helper threads behind.
    ASSERT_NO_THROW(player.open(writeFile(dir, "tune.mid", shortTune(4))));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(threadCount(), threads);

    // The null device takes sound as fast as it is made, so the tune ends in a moment.
    player.play();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_GT(threadCount(), threads);
    const auto start = std::chrono::steady_clock::now();
    // The 20-second limit turns a tune that does not end into a failed check below instead of a
    // hang.
    while (player.isPlaying() && std::chrono::steady_clock::now() - start < 20s) {
        player.update();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(player.isPlaying());
    // The output is gone but the file is still open, so a finished tune differs from a closed one.
    EXPECT_EQ(threadCount(), threads);
    EXPECT_TRUE(player.isOpen());

    // Music that goes on keeps its output, and Stop lets it go at once.
    player.open(QStringLiteral(VANDRELLE_MUSIC_FILE));
    player.play();
    std::this_thread::sleep_for(50ms);
    // A call in the middle of the music must not release the output, so update() has to tell a
    // running tune from a finished one.
    player.update();
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(threadCount(), threads);
}

TEST(FluidPlayerLive, PlayingAgainWhileTheMusicRunsIsSafe) {
    // The sound output's thread runs the player's timing: pressing Play again, at any
    // moment after the music has started, must not pull the player away beneath it.
    FluidSynthPlayer player(nullDevice());
    ASSERT_NO_THROW(player.open(QStringLiteral(VANDRELLE_MUSIC_FILE)));
    for (int i = 0; i < 50; ++i) {
        // Four rounds out of five replace music that is still running; the others start from a
        // stopped player.
        player.play();
        // Let the output get into the new player at a different point each time.
        std::this_thread::sleep_for(std::chrono::microseconds(i % 7 * 300));
        // The waits cycle through seven lengths, 0 to 1800 microseconds, and the stops come every
        // fifth round. As 7 and 5 share no factor, the stops fall after different waits: 0 at
        // round 0, then 1500 at round 5.
        if (i % 5 == 0) {
            player.stop();
        }
    }
    EXPECT_TRUE(player.isOpen());
    EXPECT_EQ(player.audioDriver(), QStringLiteral("alsa"));
    player.close();
}

TEST(FluidPlayerLive, ReadsTheSoundBankOnceOnAnyThreadAndKeepsItForEveryOpen) {
    const QString system = findSoundfont(FluidOptions{});
    if (system.isEmpty()) {
        GTEST_SKIP() << "no General MIDI sound bank here";
    }
    QTemporaryDir dir;
    const QString bank = dir.filePath("bank.sf2");
    // A private copy, so that the test can delete the bank later without touching the system's
    // own.
    ASSERT_TRUE(QFile::copy(system, bank));
    FluidOptions options = nullDevice();
    options.soundfonts = {bank};
    options.useFluidDefault = false;
    FluidSynthPlayer player(options);
    EXPECT_FALSE(player.isPrepared());
    // Joined at once, so the player is not used from two threads together. What is tested is that
    // a bank loaded on one thread serves open() and play() on another.
    std::thread([&] { player.prepare(); }).join();
    ASSERT_TRUE(player.isPrepared());
    EXPECT_EQ(player.soundfont(), bank);

    // From here on nothing reads the bank again: it may even be gone.
    ASSERT_TRUE(QFile::remove(bank));
    const QString tune = writeFile(dir, "tune.mid", oneNoteMidi());
    // The second round shows that close() gives up the file but keeps the loaded bank, which can
    // no longer be read from disk.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_THROW(player.open(tune));
        player.play();
        EXPECT_TRUE(player.isPlaying());
        player.close();
        EXPECT_FALSE(player.isOpen());
        EXPECT_TRUE(player.isPrepared());
    }
}

TEST(FluidPlayerRender, TheCreditsMusicIsAboutOnePassLongAndNotSilent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FluidOptions options;
    if (findSoundfont(options).isEmpty()) {
        GTEST_SKIP() << "no General MIDI sound bank here";
    }
    const QString raw = dir.filePath("music.raw");
    const int rate = 22050;
    const qsizetype threads = threadCount();
    // Returns a count of frames, not bytes. At 22050 frames a second the limits below come to
    // 1,984,500 and 2,315,250 frames.
    const std::size_t frames =
        renderMidiToRaw(QStringLiteral(VANDRELLE_MUSIC_FILE), raw, options, rate, 200);
    EXPECT_EQ(threadCount(), threads);
    // One pass of the credits text takes about 95 seconds; the last notes ring on a little.
    EXPECT_GT(frames, std::size_t{90} * rate);
    EXPECT_LT(frames, std::size_t{105} * rate);

    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A frame is four bytes: one 16-bit sample for each of two channels.
    ASSERT_EQ(static_cast<std::size_t>(bytes.size()), frames * 4);
    // Loudness of every ten-second stretch but the fading last one.
    const std::size_t window = std::size_t{10} * rate;
    int clipped = 0;
    // The condition leaves out the last ten seconds or more. For a 95-second render the windows
    // start at 0, 10 and so on up to 70 seconds, since one starting at 80 would end past the
    // 85-second mark.
    for (std::size_t start = 0; start + window <= frames - window; start += window) {
        double sum = 0;
        // Counts single samples across both channels, hence the factor 2 on both bounds; each
        // sample then takes two bytes.
        for (std::size_t i = start * 2; i < (start + window) * 2; ++i) {
            // The bytes go through an unsigned type first, because a signed char of 80h or more
            // would extend its sign over the upper half when the two are joined. Low byte 00h with
            // high byte 80h gives 8000h, which is -32768.
            const auto lo = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i)]);
            const auto hi = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i + 1)]);
            const auto sample = static_cast<std::int16_t>(lo | (hi << 8));
            // Summed as double because one window adds up to 441,000 squares, each as large as 2
            // to the power 30, far beyond an int.
            sum += double(sample) * sample;
            // Samples at either end of the 16-bit range are taken as clipped. They are counted
            // over all windows together, so the limit of 100 is for the whole run and not for one
            // stretch.
            clipped += (sample == 32767 || sample == -32768) ? 1 : 0;
        }
        const double rms = std::sqrt(sum / double(window * 2));
        EXPECT_GT(rms, 300.0) << "quiet from " << start / rate << " s";
    }
    EXPECT_LT(clipped, 100);
}

TEST(FluidPlayerLogDeathTest, AFileThatIsNoSoundBankPrintsNothing) {
    // A program of its own, so that the check of the sound bank is FluidSynth's very
    // first call in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    FluidOptions options;
    options.soundfonts = {writeFile(dir, "text.sf2", "not a sound bank")};
    options.useFluidDefault = false;
    const QByteArray log = QFile::encodeName(dir.filePath("stderr"));
    // The child sends its stderr to a file and judges the result itself, leaving with 0 only if no
    // bank was found and the file is still empty. It flushes first so that buffered text counts,
    // and _Exit skips the normal shutdown, which could print something of its own.
    EXPECT_EXIT(
        {
            const int file = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(file, STDERR_FILENO);
            const bool found = !findSoundfont(options).isEmpty();
            std::fflush(stderr);
            std::_Exit(!found && QFileInfo(QFile::decodeName(log)).size() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What a sequencer that takes its time to get ready was asked, from which threads.
struct SlowLog {
    // Guards the log between the test's thread and the one that runs prepare().
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool preparing = false;
    bool prepareFails = false;
    bool openFails = false;
    // Written by the sequencer's destructor and read afterwards, which works because the test
    // holds its own share of the log.
    bool destroyedWhilePreparing = false;
    std::vector<std::string> calls;
    std::thread::id preparedOn;

    void note(const std::string& call) {
        const std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    // The flag is set under the lock and stays set, so a release that comes before the wait is not
    // lost: prepare() then goes straight through.
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> taken() {
        const std::lock_guard lock(mutex);
        return calls;
    }
};

// Its prepare() takes as long as a sound bank would, until the test lets it go, and no
// longer than a fifth of a second.
class SlowSequencer : public MidiPlayer {
public:
    explicit SlowSequencer(std::shared_ptr<SlowLog> log) : log_(std::move(log)) {}
    // Records whether prepare() was still under way on another thread at the moment the object
    // went away.
    ~SlowSequencer() override {
        const std::lock_guard lock(log_->mutex);
        log_->destroyedWhilePreparing = log_->preparing;
    }
    SlowSequencer(const SlowSequencer&) = delete;
    SlowSequencer& operator=(const SlowSequencer&) = delete;

    void prepare() override {
        std::unique_lock lock(log_->mutex);
        // Appended directly because note() would lock the mutex that this thread already holds.
        log_->calls.emplace_back("prepare");
        log_->preparedOn = std::this_thread::get_id();
        log_->preparing = true;
        // The wait gives up the lock, so release() and note() can get in meanwhile. The time limit
        // lets a test that does not call release() finish too.
        log_->changed.wait_for(lock, std::chrono::milliseconds(200),
                               [this] { return log_->released; });
        log_->preparing = false;
        if (log_->prepareFails) {
            // Leaves before prepared_ is set, so isPrepared() stays false and a later Open has to
            // prepare again. Unwinding frees the lock.
            throw MediaError("no sound");
        }
        prepared_ = true;
    }
    [[nodiscard]] bool isPrepared() const override { return prepared_; }
    void open(const QString& fileName) override {
        // Logged before the failure is raised, so an open that fails still shows in the list of
        // calls.
        log_->note("open " + fileName.toStdString());
        if (log_->openFails) {
            throw MediaError("no such file");
        }
        open_ = true;
    }
    void play() override {
        log_->note("play");
        playing_ = true;
    }
    void stop() override {
        log_->note("stop");
        playing_ = false;
    }
    void close() override {
        log_->note("close");
        open_ = playing_ = false;
    }
    [[nodiscard]] bool isOpen() const override { return open_; }
    [[nodiscard]] bool isPlaying() const override { return playing_; }

private:
    std::shared_ptr<SlowLog> log_;
    bool prepared_ = false;
    bool open_ = false;
    bool playing_ = false;
};

using Calls = std::vector<std::string>;

struct GettingReadyCase {
    const char* name;
    bool prepareFails;
    bool openFails;
    // What the user does while the sequencer gets ready, after Open.
    std::function<void(MediaPlayer&)> meanwhile;
    // The calls that should reach the sequencer after prepare(). An empty list means that nothing
    // follows it.
    Calls expected; // after the close that the first Open does
    bool open;
    bool playing;
};

void PrintTo(const GettingReadyCase& c, std::ostream* out) {
    *out << c.name;
}

class MediaPlayerGettingReady : public ::testing::TestWithParam<GettingReadyCase> {};

TEST_P(MediaPlayerGettingReady, OpenReturnsAtOnceAndWhatWasAskedMeanwhileFollows) {
    const GettingReadyCase& c = GetParam();
    auto log = std::make_shared<SlowLog>();
    log->prepareFails = c.prepareFails;
    log->openFails = c.openFails;
    // The player takes over the sequencer, while the shared log stays within the test's reach.
    MediaPlayer media(nullptr, std::make_unique<SlowSequencer>(log));
    media.SetFileName(QStringLiteral("/music/a.mid"));
    media.Open();
    EXPECT_TRUE(media.IsOpening());
    EXPECT_FALSE(media.IsOpen());
    EXPECT_FALSE(media.playButton()->isEnabled());
    c.meanwhile(media);
    EXPECT_TRUE(media.IsOpening());
    log->release();
    // Waiting this way runs the event loop between checks, which a plain sleep would not do, so
    // events queued for this thread are handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !media.IsOpening(); }, 20000));

    // These two calls begin each case: Open first closes what was there, then the sequencer gets
    // ready.
    Calls expected{"close", "prepare"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(log->taken(), expected);
    // Getting ready must happen off the calling thread, or Open could not return at once.
    EXPECT_NE(log->preparedOn, std::this_thread::get_id());
    EXPECT_EQ(media.IsOpen(), c.open);
    EXPECT_EQ(media.IsPlaying(), c.playing);
    EXPECT_EQ(media.playButton()->isEnabled(), c.open);

    // Ready once, a sequencer opens at once from then on; one that could not get ready
    // tries again.
    media.SetFileName(QStringLiteral("/music/c.mid"));
    log->openFails = false;
    media.Open();
    // No event loop runs between Open and this check. A prepared sequencer must therefore have
    // opened within the call, while one whose prepare() failed is opening again.
    EXPECT_EQ(media.IsOpening(), c.prepareFails);
}

INSTANTIATE_TEST_SUITE_P(
    All, MediaPlayerGettingReady,
    ::testing::Values(
        GettingReadyCase{
            "OpenOnly", false, false, [](MediaPlayer&) {}, {"open /music/a.mid"}, true, false},
        GettingReadyCase{"Play",
                         false,
                         false,
                         [](MediaPlayer& m) { m.Play(); },
                         {"open /music/a.mid", "play"},
                         true,
                         true},
        GettingReadyCase{"PlayThenStop",
                         false,
                         false,
                         [](MediaPlayer& m) {
                             m.Play();
                             // Stop takes back the waiting Play before it is passed on, so the
                             // sequencer sees neither play nor stop.
                             m.Stop();
                         },
                         {"open /music/a.mid"},
                         true,
                         false},
        GettingReadyCase{"PlayThenClose",
                         false,
                         false,
                         [](MediaPlayer& m) {
                             m.Play();
                             // Close drops the waiting Open together with the Play. The sequencer
                             // gets no second close, as nothing had been opened.
                             m.Close();
                         },
                         {},
                         false,
                         false},
        GettingReadyCase{"CloseThenPlayFails",
                         false,
                         false,
                         [](MediaPlayer& m) {
                             m.Close();
                             // Play is remembered only while an Open is waiting. After Close there
                             // is none, so it throws as on a closed player.
                             EXPECT_THROW(m.Play(), MediaError);
                         },
                         {},
                         false,
                         false},
        // A further Open takes the place of the waiting one, and plays only if asked again.
        GettingReadyCase{"OpenAgain",
                         false,
                         false,
                         [](MediaPlayer& m) {
                             m.Play();
                             m.SetFileName(QStringLiteral("/music/b.mid"));
                             // The new Open also forgets the earlier Play, so b.mid is opened but
                             // not started, and a.mid does not reach the sequencer.
                             m.Open();
                         },
                         {"open /music/b.mid"},
                         true,
                         false},
        GettingReadyCase{"OpenAgainAndPlay",
                         false,
                         false,
                         [](MediaPlayer& m) {
                             m.Play();
                             m.SetFileName(QStringLiteral("/music/b.mid"));
                             m.Open();
                             m.Play();
                         },
                         {"open /music/b.mid", "play"},
                         true,
                         true},
        GettingReadyCase{
            "NoSound", true, false, [](MediaPlayer& m) { m.Play(); }, {}, false, false},
        GettingReadyCase{"FileFails",
                         false,
                         true,
                         [](MediaPlayer& m) { m.Play(); },
                         {"open /music/a.mid", "close"},
                         false,
                         false}),
    test::ByName{});

TEST(MediaPlayerGettingReady, DestroyedMeanwhileItWaitsForTheSequencer) {
    auto log = std::make_shared<SlowLog>();
    auto media = std::make_unique<MediaPlayer>(nullptr, std::make_unique<SlowSequencer>(log));
    media->SetFileName(QStringLiteral("/music/a.mid"));
    media->Open();
    media->Play();
    // The log is not released here, so prepare() may still be waiting for its time limit. The
    // destructor has to last until it returns, or the sequencer would vanish under its own thread.
    media.reset();
    EXPECT_FALSE(log->destroyedWhilePreparing);
    // Gives events left in the queue the chance to run. None may reach the destroyed player, so
    // neither the waiting open nor the play shows up in the log.
    QCoreApplication::processEvents();
    EXPECT_EQ(log->taken(), (Calls{"close", "prepare"}));
}

TEST(MediaPlayerWithoutModule, OpensAsAMachineWithoutSoundDoes) {
    // This program lies two folders down the build tree, where no module folder is: to
    // it, the FluidSynth module is not installed.
    std::string error;
    // A condition of the test: if the folder existed, a real module might load and the checks
    // below would mean nothing.
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(moduleDirectory(error))));
    QTemporaryDir dir;
    MediaPlayer media;
    media.SetFileName(writeFile(dir, "SYSCONF.OBR", oneNoteMidi()));
    // Neither Open nor the Play after it throws, although there is no sound to be had. The failure
    // shows later as a player that stays closed, with its button disabled.
    media.Open();
    media.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !media.IsOpening(); }, 20000));
    EXPECT_FALSE(media.IsOpen());
    EXPECT_FALSE(media.playButton()->isEnabled());
    EXPECT_THROW(media.Play(), MediaError);
    // Stop and Close must pass quietly on a player that did not open, while Play throws.
    media.Stop();
    media.Close();
    EXPECT_FALSE(media.IsPlaying());
}

} // namespace
