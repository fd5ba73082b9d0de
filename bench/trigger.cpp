// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How soon the hidden credits answer their trigger: the time from the press on the About
// box's second icon (F8 and Ctrl held) to the credits' first frame on the screen, and
// to the first sound of the music, for the first trigger of a run (nothing of the music
// loaded yet) and for a second one after the box has been closed and opened again.
//   bench_trigger           one run; prints, in microseconds: frame sound frame sound
//                           (the first trigger, then the second)
//   bench_trigger --bare    one run of the anchors, in a process of its own; prints, in
//                           microseconds: tick sound
// Runs on the platform QT_QPA_PLATFORM names (bench/trigger.sh gives it an Xvfb).
//
// The anchors, both with nothing else going on. For the frame: one period of a
// 50-millisecond timer of the same kind as the credits' own, on the event loop of a
// window like the box, on the same display. The credits draw their first frame at their
// first tick, so one period is the soonest it can come, and the ratio says what the
// press costs on top of it. For the sound: the FluidSynth module and its sound bank
// loaded, the music opened and started, all at once. That is the least any trigger can
// take from nothing loaded to the first note, and the ratio says what comes on top of it.
//
// The sound goes through ALSA's file plugin into a pipe that this program reads; the
// first sound is the first byte of the music that is not silence. No sound server is
// reached.

#include "about/about.h"
#include "about/polycred.h"
#include "modules/module.h"
#include "sound/midiplayer.h"
#include "sound/moduleplayer.h"
#include "toolkit/bitbtn.h"
#include "toolkit/image.h"
#include "toolkit/style.h"

#include <QApplication>
#include <QBasicTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

using namespace vandrelle;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_trigger: %s\n", what);
    std::exit(1);
}

long long micros(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

long long nanosSinceBoot(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// The sound card: ALSA's default device pipes every stream it opens into a process of
// its own, this program run with --card, which notes when it first hears a sound.
class PipeCard {
public:
    PipeCard() {
        if (!dir_.isValid()) {
            fail("no temporary folder");
        }
        std::error_code error;
        const std::string self = std::filesystem::canonical("/proc/self/exe", error);
        if (error) {
            fail("cannot find this program");
        }
        const QString config = dir_.filePath(QStringLiteral("asound.conf"));
        QFile file(config);
        const QByteArray text = "pcm.!default { type file slave.pcm { type null } file \"|" +
                                QByteArray::fromStdString(self) + " --card " +
                                QFile::encodeName(dir_.path()) + "\" format \"raw\" }\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            fail("cannot write the ALSA configuration");
        }
        file.close();
        // Before anything has loaded ALSA or PulseAudio.
        setenv("ALSA_CONFIG_PATH", QFile::encodeName(config).constData(), 1);
        setenv("PULSE_SERVER",
               QFile::encodeName("unix:" + dir_.filePath(QStringLiteral("no-server"))).constData(),
               1);
    }

    // The first sound after `since`, if one has been heard.
    [[nodiscard]] std::optional<Clock::time_point> firstSoundAfter(Clock::time_point since) const {
        std::optional<long long> first;
        const QStringList heard =
            QDir(dir_.path()).entryList({QStringLiteral("sound-*")}, QDir::Files);
        for (const QString& name : heard) {
            QFile note(dir_.filePath(name));
            if (!note.open(QIODevice::ReadOnly)) {
                continue;
            }
            const long long at = note.readAll().trimmed().toLongLong();
            if (at > nanosSinceBoot(since) && (!first || at < *first)) {
                first = at;
            }
        }
        if (!first) {
            return std::nullopt;
        }
        return Clock::time_point(std::chrono::nanoseconds(*first));
    }

private:
    QTemporaryDir dir_;
};

// One stream of the card: takes the sound as fast as it comes, and notes in FOLDER when
// the first byte that is not silence arrived.
int runCard(const char* folder) {
    std::array<unsigned char, 65536> chunk{};
    bool heard = false;
    for (ssize_t got; (got = ::read(STDIN_FILENO, chunk.data(), chunk.size())) > 0;) {
        if (heard ||
            std::all_of(chunk.begin(), chunk.begin() + got, [](auto b) { return b == 0; })) {
            continue;
        }
        heard = true;
        const std::string name = std::string(folder) + "/sound-" + std::to_string(getpid());
        const std::string text = std::to_string(nanosSinceBoot(Clock::now())) + "\n";
        if (FILE* note = std::fopen((name + ".new").c_str(), "w")) {
            std::fputs(text.c_str(), note);
            std::fclose(note);
            std::rename((name + ".new").c_str(), name.c_str());
        }
    }
    return 0;
}

// A timer like the credits' own, noting when its first period has passed.
class Tick : public QObject {
public:
    void start() {
        at_.reset();
        timer_.start(TPolyCredits::TimerPeriodMs, this);
    }
    [[nodiscard]] std::optional<Clock::time_point> at() const { return at_; }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == timer_.timerId()) {
            at_ = Clock::now();
            timer_.stop();
        }
    }

private:
    QBasicTimer timer_;
    std::optional<Clock::time_point> at_;
};

// Notes when the credits first paint a frame that a step drew, after a trigger.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(TPolyCredits* credits) : credits_(credits) {
        credits->installEventFilter(this);
    }
    void arm() {
        at_.reset();
        armed_ = true;
    }
    [[nodiscard]] std::optional<Clock::time_point> at() const { return at_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A trigger puts the text below the bottom edge; the first step raises it.
        if (armed_ && watched == credits_ && event->type() == QEvent::Paint &&
            credits_->TextTop() <= credits_->height()) {
            at_ = Clock::now();
            armed_ = false;
        }
        return false;
    }

private:
    TPolyCredits* credits_;
    bool armed_ = false;
    std::optional<Clock::time_point> at_;
};

// Runs the events until `condition` holds, for up to `milliseconds`. The loop sleeps
// until an event comes, so that a timer's tick is handled the moment it is due.
template <typename Condition> bool waitFor(Condition condition, int milliseconds = 20000) {
    const QDeadlineTimer deadline(milliseconds);
    QTimer wake;
    wake.start(10);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Answer {
    long long frame;
    long long sound;
};

Answer trigger(TAboutBox& box, PipeCard& card, FrameWatch& frames) {
    QTest::keyPress(&box, Qt::Key_F8);
    frames.arm();
    const Clock::time_point press = Clock::now();
    QTest::mousePress(box.Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(16, 16));
    QTest::mouseRelease(box.Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(16, 16));
    QTest::keyRelease(&box, Qt::Key_F8);
    if (!waitFor([&] { return frames.at().has_value(); })) {
        fail("the credits drew no frame");
    }
    if (!waitFor([&] { return card.firstSoundAfter(press).has_value(); })) {
        fail("the music made no sound");
    }
    return {micros(*frames.at() - press), micros(*card.firstSoundAfter(press) - press)};
}

int runTriggers(int argc, char** argv) {
    PipeCard card;
    QTemporaryDir folder;
    // The music by its bare name, from the build's data folder.
    QDir::setCurrent(folder.path());
    QApplication app(argc, argv);
    applyClassicLook(app);
    TAboutBox box;
    FrameWatch frames(box.PolyCredits1);
    box.show();
    if (!QTest::qWaitForWindowExposed(&box)) {
        fail("the About box was not shown");
    }
    waitFor([] { return false; }, 200);

    const Answer first = trigger(box, card, frames);
    box.OKButton->click();
    box.show();
    if (!QTest::qWaitForWindowExposed(&box)) {
        fail("the About box was not shown again");
    }
    waitFor([] { return false; }, 200);
    const Answer second = trigger(box, card, frames);
    std::printf("%lld %lld %lld %lld\n", first.frame, first.sound, second.frame, second.sound);
    box.OKButton->click();
    return 0;
}

int runBare(int argc, char** argv) {
    PipeCard card;
    QApplication app(argc, argv);
    // A window of the About box's size on the same display, settled as the box is.
    QWidget window;
    window.resize(TAboutBox::ClientWidth, TAboutBox::ClientHeight);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        fail("the window was not shown");
    }
    waitFor([] { return false; }, 200);
    Tick tick;
    const Clock::time_point started = Clock::now();
    tick.start();
    if (!waitFor([&] { return tick.at().has_value(); })) {
        fail("the timer never ran");
    }
    const long long period = micros(*tick.at() - started);

    std::string error;
    const std::string music = dataDirectory(error) + "/SYSCONF.OBR";
    const Clock::time_point press = Clock::now();
    // The sequencer the programs use, which loads the module at its first open.
    ModulePlayer player;
    try {
        player.open(QFile::decodeName(music.c_str()));
        player.play();
    } catch (const MediaError& failure) {
        fail(failure.what());
    }
    if (!waitFor([&] { return card.firstSoundAfter(press).has_value(); })) {
        fail("the music made no sound");
    }
    std::printf("%lld %lld\n", period, micros(*card.firstSoundAfter(press) - press));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--card") == 0) {
        return runCard(argv[2]);
    }
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) {
        return runBare(1, argv);
    }
    return runTriggers(argc, argv);
}
