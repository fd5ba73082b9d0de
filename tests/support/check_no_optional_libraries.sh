#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# check_no_optional_libraries.sh DUMP [PROGRAM...]: the libraries only some runs need come
# in through modules and by name when a run needs them, never through our own link.
# Fails when a program names FluidSynth or libsystemd among the libraries it needs (the
# FluidSynth module brings the one in when the music is opened, the UDisks2 client
# module the other when a disk is asked of UDisks2), when the dynamic loader would map
# any library of the sound stack or the Wayland client library (loaded by name when no
# X display opens) into one before main, when vandrelle-dump (DUMP) would
# map any optional library before main, or when its plain decode of a raw image with a
# boot sector, or of nothing but the record, loads any library at run time (one with
# other bytes and no boot sector asks libmagic's second opinion, and loads it alone). The window programs map libsystemd through Qt (libQt6DBus,
# libdbus-1) all the same, so for them only their own link is checked for it.
set -u
dump=$1
status=0
for program in "$@"; do
    needed=$(readelf -d "$program") || { echo "$program: cannot be read" >&2; status=1; continue; }
    if printf '%s\n' "$needed" | grep NEEDED | grep -i -E 'fluidsynth|libsystemd'; then
        echo "$program: links an optional library" >&2
        status=1
    fi
    loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$program") || { echo "$program: cannot be traced" >&2; status=1; continue; }
    if printf '%s\n' "$loaded" | grep -E 'lib(fluidsynth|asound|pulse|jack|SDL2|sndfile|instpatch)'; then
        echo "$program: maps the sound stack at start-up" >&2
        status=1
    fi
    if printf '%s\n' "$loaded" | grep -E 'libwayland-client'; then
        echo "$program: maps the Wayland client library at start-up" >&2
        status=1
    fi
done

optional='lib(systemd|fluidsynth|vhdi|vmdk|ewf|bfio|archive|magic|z|zstd|Qt6)'
if LD_TRACE_LOADED_OBJECTS=1 "$dump" | grep -E "$optional"; then
    echo "$dump: maps an optional library at start-up" >&2
    status=1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
truncate -s 32256 "$work/plain.img" "$work/no-boot-sector.img"
printf '\125\252' | dd of="$work/plain.img" bs=1 seek=510 conv=notrunc status=none
printf 'boot code' | dd of="$work/no-boot-sector.img" conv=notrunc status=none
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$dump" "$work/plain.img" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; echo "$dump: cannot decode a plain image" >&2; status=1; }
if cat "$work"/ld.* | grep -E "dynamically loaded|$optional"; then
    echo "$dump: a plain decode loads an optional library, or one at run time" >&2
    status=1
fi
rm -f "$work"/ld.*
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$dump" "$work/no-boot-sector.img" >/dev/null 2>&1
if ! cat "$work"/ld.* | grep -q "file=libmagic\.so.*dynamically loaded"; then
    echo "$dump: a raw image without a boot sector is not shown to libmagic" >&2
    status=1
fi
if cat "$work"/ld.* | grep "dynamically loaded" | grep -v -E "file=libmagic\.so"; then
    echo "$dump: a raw image without a boot sector loads more than libmagic" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "no program links or maps an optional library before it is needed: $*"
exit "$status"
