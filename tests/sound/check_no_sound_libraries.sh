#!/bin/sh
# check_no_sound_libraries.sh PROGRAM...: fails when a PROGRAM names FluidSynth among the
# libraries it needs, or when the dynamic loader would map any library of the sound stack
# into it before main. The FluidSynth module brings them in when the music is opened.
set -u
status=0
for program in "$@"; do
    needed=$(readelf -d "$program") || { echo "$program: cannot be read" >&2; status=1; continue; }
    if printf '%s\n' "$needed" | grep NEEDED | grep -i fluidsynth; then
        echo "$program: links FluidSynth" >&2
        status=1
    fi
    loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$program") || { echo "$program: cannot be traced" >&2; status=1; continue; }
    if printf '%s\n' "$loaded" | grep -E 'lib(fluidsynth|asound|pulse|jack|SDL2|sndfile|instpatch)'; then
        echo "$program: maps the sound stack at start-up" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "no program maps the sound stack at start-up: $*"
exit "$status"
