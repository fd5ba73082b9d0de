// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The FluidSynth module: the sequencer and, through it, FluidSynth and the whole sound
// stack (PulseAudio, ALSA, JACK, SDL, libsndfile), loaded only when music is wanted.

#include "sound/midiplayer.h"

namespace vandrelle {

struct FluidOptions;

// The module's file name, for loadModule().
inline constexpr char FluidModuleName[] = "vandrelle-fluidsynth";

// The module's one entry point, by name. The number goes up whenever MidiPlayer or
// FluidOptions change, so that a program never drives a module built for another.
inline constexpr char FluidPlayerEntry[] = "vandrelle_new_fluidsynth_player_1";

} // namespace vandrelle

// Makes a FluidSynthPlayer with `options` (the defaults when null), for the caller to
// own and delete. Returns null when it cannot be made.
extern "C" vandrelle::MidiPlayer*
vandrelle_new_fluidsynth_player_1(const vandrelle::FluidOptions* options) noexcept;
