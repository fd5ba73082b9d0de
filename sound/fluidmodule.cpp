// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/fluidmodule.h"

#include "sound/fluidplayer.h"

#include <new>

// Exports the player's construction under an unmangled name, for lookup in the loaded module, and
// turns a failed allocation into null instead of an exception.
extern "C" __attribute__((visibility("default"))) vandrelle::MidiPlayer*
vandrelle_new_fluidsynth_player_1(const vandrelle::FluidOptions* options) noexcept {
    try {
        return new vandrelle::FluidSynthPlayer(options ? *options : vandrelle::FluidOptions{});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
