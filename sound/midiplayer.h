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

    // Opens a MIDI file on the sequencer, closing first whatever was open. Throws
    // MediaError when the file is missing or no MIDI file, or no sound can be made; the
    // player is then closed.
    virtual void open(const QString& fileName) = 0;
    // Starts the music from its beginning and returns at once while it plays on.
    // Throws MediaError when nothing is open.
    virtual void play() = 0;
    // Silences the music; nothing happens when nothing plays.
    virtual void stop() = 0;
    // Releases the sequencer; nothing happens when nothing is open.
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
};

} // namespace vandrelle
