// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/moduleplayer.h"

#include "modules/module.h"
#include "sound/fluidmodule.h"

#include <string>

namespace vandrelle {

namespace {

std::unique_ptr<MidiPlayer> loadFluidPlayer() {
    std::string error;
    void* module = loadModule(FluidModuleName, error);
    auto* make = module ? moduleFunction<decltype(vandrelle_new_fluidsynth_player_1)>(
                              module, FluidPlayerEntry, error)
                        : nullptr;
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
    if (!m_player) {
        m_player = loadFluidPlayer();
    }
    m_player->prepare();
}

bool ModulePlayer::isPrepared() const {
    return m_player && m_player->isPrepared();
}

void ModulePlayer::open(const QString& fileName) {
    if (!m_player) {
        m_player = loadFluidPlayer();
    }
    m_player->open(fileName);
}

void ModulePlayer::play() {
    if (!m_player) {
        throw MediaError("no music is open");
    }
    m_player->play();
}

void ModulePlayer::stop() {
    if (m_player) {
        m_player->stop();
    }
}

void ModulePlayer::close() {
    if (m_player) {
        m_player->close();
    }
}

bool ModulePlayer::isOpen() const {
    return m_player && m_player->isOpen();
}

bool ModulePlayer::isPlaying() const {
    return m_player && m_player->isPlaying();
}

void ModulePlayer::update() {
    if (m_player) {
        m_player->update();
    }
}

} // namespace vandrelle
