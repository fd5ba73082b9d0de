// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <stdexcept>

namespace vandrelle {

// Raised when the music cannot be opened or started.
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the media player control needs of a MIDI sequencer.
class MidiPlayer {
public:
    virtual ~MidiPlayer() = default;

    // Does ahead of time the slow part of the first open(): getting the sequencer ready
    // (loading its synthesiser and sound bank, finding the sound output). It may run on
    // another thread than the one that drives the player, provided that no other call
    // reaches the player meanwhile. Once it has succeeded, open() takes no time worth
    // speaking of. Throws MediaError when no sound can be made; it may be tried again.
    virtual void prepare() {}
    // Whether the sequencer is ready, so that open() is quick.
    [[nodiscard]] virtual bool isPrepared() const { return true; }

    // Opens a MIDI file on the sequencer, closing first whatever was open. Throws
    // MediaError when the file is missing or no MIDI file, or no sound can be made; the
    // player is then closed.
    virtual void open(const QString& fileName) = 0;
    // Starts the music from its beginning and returns at once while it plays on.
    // Throws MediaError when nothing is open.
    virtual void play() = 0;
    // Silences the music and lets the sound output go; nothing happens when nothing plays.
    virtual void stop() = 0;
    // Releases the sequencer; nothing happens when nothing is open.
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;

    // Whether the music holds the sound output: from play() until stop(), close(), or an
    // update() after the music has come to its end.
    [[nodiscard]] virtual bool isPlaying() const { return false; }
    // Called now and then while the music plays, on the thread that drives the player:
    // once the music has ended and its last notes have died away, the sound output is
    // released, so that nothing of the sound stack runs on.
    virtual void update() {}
};

} // namespace vandrelle
