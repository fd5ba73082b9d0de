// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/moduleplayer.h"

#include "modules/module.h"
#include "sound/fluidmodule.h"

#include <string>

namespace vandrelle {

namespace {

// Passes the sequencer calls on to a player made by the FluidSynth module, which the first
// prepare() or open() loads and the wrapper then keeps. Until then play() throws, stop(), close()
// and update() do nothing, and the queries answer false. A load that fails leaves player_ null, so
// a later prepare() or open() tries again.
std::unique_ptr<MidiPlayer> loadFluidPlayer() {
    std::string error;
    void* module = loadModule(FluidModuleName, error);
    auto* make = module ? moduleFunction<decltype(vandrelle_new_fluidsynth_player_1)>(
                              module, FluidPlayerEntry, error)
                        : nullptr;
    // A module not loaded, an entry not found and a null from the entry all end in the one throw
    // below.
    std::unique_ptr<MidiPlayer> player(make ? make(nullptr) : nullptr);
    if (!player) {
        throw MediaError("no sound: " + (error.empty() ? "the sequencer cannot be made" : error));
    }
    return player;
}

} // namespace

ModulePlayer::ModulePlayer() = default;

ModulePlayer::~ModulePlayer() = default;

void ModulePlayer::prepare() {
    if (!player_) {
        player_ = loadFluidPlayer();
    }
    player_->prepare();
}

bool ModulePlayer::isPrepared() const {
    // False before the first load, so that MediaPlayer::Open() sends prepare() to its thread.
    return player_ && player_->isPrepared();
}

void ModulePlayer::open(const QString& fileName) {
    if (!player_) {
        player_ = loadFluidPlayer();
    }
    player_->open(fileName);
}

void ModulePlayer::play() {
    if (!player_) {
        throw MediaError("no music is open");
    }
    player_->play();
}

void ModulePlayer::stop() {
    if (player_) {
        player_->stop();
    }
}

void ModulePlayer::close() {
    if (player_) {
        player_->close();
    }
}

bool ModulePlayer::isOpen() const {
    return player_ && player_->isOpen();
}

bool ModulePlayer::isPlaying() const {
    return player_ && player_->isPlaying();
}

void ModulePlayer::update() {
    if (player_) {
        player_->update();
    }
}

} // namespace vandrelle
