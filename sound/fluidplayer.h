// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sound/midiplayer.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vandrelle {

// Where the General MIDI sound bank and the sound output come from.
struct FluidOptions {
    // Sound banks tried in order; the first that is a readable sound font is used.
    QStringList soundfonts = defaultSoundfonts();
    // Whether FluidSynth's own default sound bank is tried after the list.
    bool useFluidDefault = true;
    // Sound outputs tried in order. FluidSynth's "file" output is never used, whatever
    // the list says: it would write a sound file into the current directory.
    QStringList audioDrivers = defaultAudioDrivers();
    // The ALSA device the ALSA output plays to; the system's default when empty.
    QString alsaDevice;

    [[nodiscard]] static QStringList defaultSoundfonts();
    // The desktop's sound server through PulseAudio (which PipeWire serves as well), then
    // ALSA: nothing that would look for, or start, a JACK server nobody asked for.
    [[nodiscard]] static QStringList defaultAudioDrivers();
    // Every output of FluidSynth's that plays to a device, for a list that names one.
    [[nodiscard]] static QStringList deviceAudioDrivers();
};

// The sequencer on FluidSynth. Nothing is loaded until prepare() (or the first open()),
// which makes sure a sound output can be opened before it loads the sound bank; the
// synthesiser keeps the bank from then on, so that closing and opening again costs
// nothing. The output itself is held only while the music plays, from play() to its end
// or to stop().
class FluidSynthPlayer : public MidiPlayer {
public:
    explicit FluidSynthPlayer(FluidOptions options = {});
    ~FluidSynthPlayer() override;
    FluidSynthPlayer(const FluidSynthPlayer&) = delete;
    FluidSynthPlayer& operator=(const FluidSynthPlayer&) = delete;

    void prepare() override;
    [[nodiscard]] bool isPrepared() const override;
    void open(const QString& fileName) override;
    void play() override;
    void stop() override;
    void close() override;
    [[nodiscard]] bool isOpen() const override;
    [[nodiscard]] bool isPlaying() const override;
    void update() override;

    // The sound bank the synthesiser has loaded, once it is ready.
    [[nodiscard]] QString soundfont() const;
    // The sound output found for it.
    [[nodiscard]] QString audioDriver() const;

private:
    struct Synthesiser;
    struct Playback;
    FluidOptions options_;
    std::unique_ptr<Synthesiser> synthesiser_;
    // The music file that is open; empty when none is.
    QByteArray midiPath_;
    // After the synthesiser, so that the music goes before the synthesiser it plays on.
    std::unique_ptr<Playback> playback_;
};

// The first usable sound bank of `options`, or an empty string.
[[nodiscard]] QString findSoundfont(const FluidOptions& options);

// Plays a MIDI file through the same synthesiser settings into a raw file of 16-bit
// stereo samples at `sampleRate`, as fast as it can be computed, and returns the number
// of sample frames written. Stops after `maxSeconds` of sound for a file that never ends.
// Throws MediaError as open() does for the file and the sound bank.
std::size_t renderMidiToRaw(const QString& midiFile, const QString& rawFile,
                            const FluidOptions& options, int sampleRate = 44100,
                            int maxSeconds = 600);

} // namespace vandrelle
