// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The processor time the credits music costs while it plays, and after it.
//   bench_music_cpu [SECONDS [MUSIC]]
// Plays MUSIC (the credits music by default) through the program's own FluidSynth
// sequencer for SECONDS (10) on SDL's dummy output, which takes the sound at the pace a
// sound card would, and prints the processor time of the whole process against the time
// that passed (one core being 1.00); then the same once the music is stopped. The anchor
// beside it is the synthesis alone: the same seconds of music rendered offline.

#include "sound/fluidplayer.h"

#include <SDL.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace vandrelle;

namespace {

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core the process used while `work` ran.
template <typename Work> double coreShare(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const double before = processorSeconds();
    work();
    const double used = processorSeconds() - before;
    return used / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long threads() {
    return static_cast<long>(QDir(QStringLiteral("/proc/self/task"))
                                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                 .size());
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const QString music =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(VANDRELLE_MUSIC_FILE);
    // FluidSynth leaves SDL to its program, and SDL's dummy output is only ever chosen by name.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "bench_music_cpu: SDL: %s\n", SDL_GetError());
        return 1;
    }
    FluidOptions options;
    options.audioDrivers = {QStringLiteral("sdl2")};

    const long threadsBefore = threads();
    FluidSynthPlayer player(options);
    try {
        player.open(music);
    } catch (const MediaError& error) {
        std::fprintf(stderr, "bench_music_cpu: %s\n", error.what());
        return 1;
    }
    const double playing = coreShare([&] {
        player.play();
        for (int i = 0; i < seconds * 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            player.update();
        }
    });
    const long threadsPlaying = threads();
    player.stop();
    const double after = coreShare([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
    const long threadsAfter = threads();
    player.close();

    QTemporaryDir dir;
    const double synthesis = [&] {
        const double before = processorSeconds();
        renderMidiToRaw(music, dir.filePath(QStringLiteral("music.raw")), options, 44100, seconds);
        return (processorSeconds() - before) / seconds;
    }();

    std::printf("music for %d s: %.2f%% of one core while playing (synthesis alone %.2f%%, "
                "ratio %.2f); %.2f%% after Stop\n",
                seconds, playing * 100, synthesis * 100, playing / synthesis, after * 100);
    std::printf("threads: %ld before, %ld while playing, %ld after Stop\n", threadsBefore,
                threadsPlaying, threadsAfter);
    SDL_Quit();
    return 0;
}
