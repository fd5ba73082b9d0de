// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the sound suites share: MIDI files made on the spot, and the process's threads.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

// A Standard MIDI File of one track: `notes` eighth notes up the C major scale at the
// default 120 beats a minute, so a quarter of a second each.
inline QByteArray shortTune(int notes) {
    static constexpr char scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    QByteArray track;
    for (int i = 0; i < notes; ++i) {
        const char key = scale[i % 8];
        track += QByteArray::fromHex("0090") + key + char(100); // at once: note on
        track += QByteArray::fromHex("8170") + key + char(0);   // 240 ticks on: off
    }
    track += QByteArray::fromHex("00ff2f00");                              // end of track
    QByteArray file = QByteArray::fromHex("4d546864000000060000000101e0"); // MThd, 480 tpq
    file += QByteArray::fromHex("4d54726b");                               // MTrk
    const auto size = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        file += static_cast<char>((size >> shift) & 0xff);
    }
    return file + track;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

// The threads of this process, as the kernel counts them.
inline qsizetype threadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// For the whole test program: ALSA's default device and its "null" device both take the
// sound and throw it away, and no PulseAudio server is reached, whatever this machine
// has. So the sound output opens, plays and closes for real on a machine without a sound
// card, and a developer's speakers stay quiet. ALSA reads its configuration once, at its
// first use, which comes after this. Nothing keeps a JACK server from being sought: the
// programs must not go looking for one by themselves.
class SilentSoundDevice : public ::testing::Environment {
public:
    void SetUp() override {
        const QString config = writeFile(dir_, QStringLiteral("asound.conf"),
                                         "pcm.!default { type null }\npcm.null { type null }\n");
        ASSERT_FALSE(config.isEmpty());
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
        qputenv("PULSE_SERVER", QFile::encodeName(dir_.filePath(QStringLiteral("no-server"))));
    }

private:
    QTemporaryDir dir_;
};
