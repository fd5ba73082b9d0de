#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the credits music "SYSCONF.OBR", a Standard MIDI File (format 1).

An original tune in C major for General MIDI: a square-wave lead over electric piano,
a string pad, a finger bass and light drums on channel 10. It runs 46 bars at 116
beats a minute, about 95 seconds, as long as one pass of the credits text.

    resources/make_music.py            writes resources/SYSCONF.OBR
    resources/make_music.py OUT.mid    writes only OUT.mid

The output depends on nothing but this script, so running it again gives the same bytes.
"""

import os
import struct
import sys

TICKS = 480  # per quarter note
TEMPO_BPM = 116
BAR = 4 * TICKS

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note(name):
    """'C4' is 60, 'F#3' is 54, 'Bb5' is 82."""
    pitch = NOTE_NAMES[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        pitch += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + pitch


# Chords by bar: the root for the bass and the triad for the keys and strings.
CHORDS = {
    "C": ("C2", ["E4", "G4", "C5"]),
    "Am": ("A1", ["E4", "A4", "C5"]),
    "F": ("F1", ["F4", "A4", "C5"]),
    "G": ("G1", ["D4", "G4", "B4"]),
    "Em": ("E2", ["E4", "G4", "B4"]),
    "Dm": ("D2", ["D4", "F4", "A4"]),
    "Gsus": ("G1", ["D4", "G4", "C5"]),
}

INTRO = ["C", "Am", "F", "G"]
VERSE = ["C", "Am", "F", "G", "C", "Am", "F", "G"]
CHORUS = ["F", "G", "Em", "Am", "Dm", "G", "C", "C"]
BRIDGE = ["Am", "F", "C", "G", "Am", "F", "G", "Gsus"]
OUTRO = ["C", "C"]

# Melodies: one list per bar of (note or None for a rest, length in beats); each bar
# adds up to four beats.
VERSE_TUNE = [
    [("E5", 1), ("G5", 0.5), ("A5", 0.5), ("G5", 1), ("E5", 1)],
    [("C5", 1), ("E5", 1), ("A4", 2)],
    [("F5", 1), ("A5", 0.5), ("G5", 0.5), ("F5", 1), ("C5", 1)],
    [("D5", 1.5), ("E5", 0.5), ("D5", 2)],
    [("E5", 1), ("G5", 0.5), ("A5", 0.5), ("C6", 1), ("B5", 0.5), ("A5", 0.5)],
    [("G5", 1), ("E5", 1), ("C5", 2)],
    [("A5", 1), ("G5", 1), ("F5", 1), ("D5", 1)],
    [("D5", 1), ("E5", 0.5), ("F5", 0.5), ("G5", 2)],
]
CHORUS_TUNE = [
    [("A5", 1.5), ("A5", 0.5), ("C6", 1), ("A5", 1)],
    [("B5", 1.5), ("G5", 0.5), ("D5", 2)],
    [("G5", 1), ("B5", 1), ("E6", 1), ("D6", 1)],
    [("C6", 3), ("A5", 1)],
    [("F5", 1), ("A5", 1), ("D6", 1.5), ("C6", 0.5)],
    [("B5", 1), ("A5", 1), ("G5", 1), ("F5", 1)],
    [("E5", 1), ("G5", 1), ("C6", 2)],
    [(None, 2), ("G5", 0.5), ("A5", 0.5), ("B5", 1)],
]
BRIDGE_TUNE = [
    [("A5", 2), ("E5", 2)],
    [("F5", 2), ("C5", 2)],
    [("E5", 2), ("G5", 2)],
    [("G5", 3), (None, 1)],
    [("C6", 2), ("B5", 1), ("A5", 1)],
    [("A5", 2), ("C6", 2)],
    [("B5", 1), ("D6", 1), ("B5", 1), ("G5", 1)],
    [("D5", 4)],
]
# The last verse comes home to C instead of leading on.
LAST_VERSE_TUNE = VERSE_TUNE[:7] + [[("D5", 1), ("E5", 0.5), ("F5", 0.5), ("D5", 1), ("B4", 1)]]
OUTRO_TUNE = [[("C5", 4)], [(None, 4)]]

# Sections in order: (chords, tune or None, drums on, strings on).
FORM = [
    (INTRO, None, "light", False),
    (VERSE, VERSE_TUNE, "full", False),
    (CHORUS, CHORUS_TUNE, "full", True),
    (BRIDGE, BRIDGE_TUNE, "light", True),
    (CHORUS, CHORUS_TUNE, "full", True),
    (VERSE, LAST_VERSE_TUNE, "full", True),
    (OUTRO, OUTRO_TUNE, "end", True),
]

# General MIDI programs (counted from 0) and channels (counted from 0; 9 is drums).
LEAD = (0, 80)  # Lead 1 (square)
KEYS = (1, 4)  # Electric Piano 1
STRINGS = (2, 48)  # String Ensemble 1
BASS = (3, 33)  # Electric Bass (finger)
DRUMS = 9

KICK, SNARE, CLOSED_HAT, OPEN_HAT, CRASH = 36, 38, 42, 46, 49


def beats(n):
    return int(round(n * TICKS))


class Track:
    def __init__(self, name):
        self.name = name
        self.events = []  # (tick, order, bytes): note-offs sort before note-ons

    def meta(self, tick, kind, data):
        self.events.append((tick, 0, bytes([0xFF, kind]) + vlq(len(data)) + data))

    def control(self, tick, channel, number, value):
        self.events.append((tick, 1, bytes([0xB0 | channel, number, value])))

    def program(self, tick, channel, program):
        self.events.append((tick, 1, bytes([0xC0 | channel, program])))

    def play(self, tick, channel, pitch, length, velocity):
        self.events.append((tick, 2, bytes([0x90 | channel, pitch, velocity])))
        self.events.append((tick + length, 0, bytes([0x80 | channel, pitch, 0])))

    def chunk(self, end):
        body = bytearray()
        name = self.name.encode("ascii")
        body += vlq(0) + bytes([0xFF, 0x03]) + vlq(len(name)) + name
        now = 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            body += vlq(tick - now) + data
            now = tick
        body += vlq(max(0, end - now)) + bytes([0xFF, 0x2F, 0x00])
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def setup(track, channel_program, volume, pan, reverb=40):
    channel, program = channel_program
    track.program(0, channel, program)
    track.control(0, channel, 7, volume)
    track.control(0, channel, 10, pan)
    track.control(0, channel, 91, reverb)


def compose():
    conductor = Track("Vandrelle credits")
    conductor.meta(0, 0x51, struct.pack(">I", 60_000_000 // TEMPO_BPM)[1:])
    conductor.meta(0, 0x58, bytes([4, 2, 24, 8]))
    conductor.meta(0, 0x59, bytes([0, 0]))

    lead, keys, strings, bass, drums = (Track(n) for n in ("Lead", "Keys", "Strings", "Bass",
                                                           "Drums"))
    setup(lead, LEAD, 84, 64, 50)
    setup(keys, KEYS, 80, 44)
    setup(strings, STRINGS, 70, 84, 70)
    setup(bass, BASS, 100, 64, 20)
    drums.control(0, DRUMS, 7, 90)
    drums.control(0, DRUMS, 91, 30)

    bar_start = 0
    for chords, tune, drum_style, with_strings in FORM:
        for index, chord in enumerate(chords):
            root, triad = CHORDS[chord]
            pitches = [note(n) for n in triad]
            t = bar_start
            last_bar = drum_style == "end"

            # Keys: a pushed pattern, on 1, the "and" of 2 and on 4.
            if last_bar:
                if index == 0:
                    for p in pitches:
                        keys.play(t, KEYS[0], p, beats(4), 72)
            else:
                for start, length, velocity in ((0, 1.5, 76), (1.5, 1, 64), (3, 1, 68)):
                    for p in pitches:
                        keys.play(t + beats(start), KEYS[0], p, beats(length) - 20, velocity)

            if with_strings and not (last_bar and index > 0):
                for p in pitches:
                    strings.play(t, STRINGS[0], p - 12, BAR - 10, 60)

            # Bass: root, a pickup on the "and" of 2, the fifth, the octave and a lead-in.
            r = note(root)
            if last_bar:
                if index == 0:
                    bass.play(t, BASS[0], r, beats(4), 96)
            else:
                line = ((0, 1, r, 100), (1.5, 0.5, r, 80), (2, 1, r + 7, 92), (3, 0.5, r + 12, 84),
                        (3.5, 0.5, r + 7, 76))
                for start, length, pitch, velocity in line:
                    bass.play(t + beats(start), BASS[0], pitch, beats(length) - 15, velocity)

            # Drums: a crash at each section's first bar; hats on the eighths; kick and
            # snare only where the section is full; a small fill at a section's end.
            if index == 0 and tune is not None:
                drums.play(t, DRUMS, CRASH, beats(1), 84)
            if last_bar:
                if index == 0:
                    drums.play(t, DRUMS, KICK, beats(1), 96)
            else:
                for eighth in range(8):
                    hat = OPEN_HAT if eighth == 7 and index == len(chords) - 1 else CLOSED_HAT
                    drums.play(t + beats(eighth / 2), DRUMS, hat, beats(0.4),
                               70 if eighth % 2 == 0 else 52)
                drums.play(t, DRUMS, KICK, beats(0.5), 96)
                drums.play(t + beats(2), DRUMS, KICK, beats(0.5), 88)
                if drum_style == "full":
                    drums.play(t + beats(2.5), DRUMS, KICK, beats(0.5), 70)
                    drums.play(t + beats(1), DRUMS, SNARE, beats(0.5), 86)
                    drums.play(t + beats(3), DRUMS, SNARE, beats(0.5), 90)
                    if index == len(chords) - 1:
                        for sixteenth in (13, 14, 15):
                            drums.play(t + beats(sixteenth / 4), DRUMS, SNARE, beats(0.25),
                                       60 + 8 * (sixteenth - 13))
                else:
                    drums.play(t + beats(3), DRUMS, 37, beats(0.5), 64)  # side stick

            if tune is not None:
                at = t
                for pitch, length in tune[index]:
                    if pitch is not None:
                        lead.play(at, LEAD[0], note(pitch), beats(length) - 30, 96)
                    at += beats(length)
                assert at - t == BAR, (chord, tune[index])
            bar_start += BAR

    end = bar_start
    tracks = [conductor, lead, keys, strings, bass, drums]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS)
    return header + b"".join(t.chunk(end) for t in tracks), end


def main(argv):
    data, end = compose()
    here = os.path.dirname(os.path.abspath(__file__))
    outputs = argv[1:] or [os.path.join(here, "SYSCONF.OBR")]
    for path in outputs:
        with open(path, "wb") as f:
            f.write(data)
    seconds = end / TICKS * 60 / TEMPO_BPM
    print(f"{len(data)} bytes, {end // BAR} bars, {seconds:.1f} s -> {', '.join(outputs)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
