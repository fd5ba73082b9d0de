// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sound/midiplayer.h"

#include <memory>

namespace vandrelle {

// The sequencer of the FluidSynth module, which is loaded by the first prepare() or
// open(), so that a run without music never maps the sound libraries. A module that is
// missing or does not load makes them fail as a machine without sound does.
class ModulePlayer : public MidiPlayer {
public:
    ModulePlayer();
    ~ModulePlayer() override;
    ModulePlayer(const ModulePlayer&) = delete;
    ModulePlayer& operator=(const ModulePlayer&) = delete;

    void prepare() override;
    [[nodiscard]] bool isPrepared() const override;
    void open(const QString& fileName) override;
    void play() override;
    void stop() override;
    void close() override;
    [[nodiscard]] bool isOpen() const override;
    [[nodiscard]] bool isPlaying() const override;
    void update() override;

private:
    std::unique_ptr<MidiPlayer> player_;
};

} // namespace vandrelle
