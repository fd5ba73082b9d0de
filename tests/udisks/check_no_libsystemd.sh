#!/bin/sh
# check_no_libsystemd.sh DUMP [PROGRAM...]: fails when a program names libsystemd among
# the libraries it needs (the UDisks2 client module brings it in when a disk is asked of
# UDisks2), when vandrelle-dump (DUMP) would map it before main, or when a plain decode
# of a raw image loads any library at run time, an optional one or any other. The window
# programs map libsystemd through Qt (libQt6DBus, libdbus-1) all the same, so for them
# only their own link is checked.
set -u
dump=$1
status=0
for program in "$@"; do
    needed=$(readelf -d "$program") || { echo "$program: cannot be read" >&2; status=1; continue; }
    if printf '%s\n' "$needed" | grep NEEDED | grep -i libsystemd; then
        echo "$program: links libsystemd" >&2
        status=1
    fi
done

optional='lib(systemd|fluidsynth|vhdi|vmdk|qcow|ewf|archive|Qt6)'
if LD_TRACE_LOADED_OBJECTS=1 "$dump" | grep -E "$optional"; then
    echo "$dump: maps an optional library at start-up" >&2
    status=1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
truncate -s 32256 "$work/plain.img"
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$dump" "$work/plain.img" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; echo "$dump: cannot decode a plain image" >&2; status=1; }
if cat "$work"/ld.* | grep -E "dynamically loaded|$optional"; then
    echo "$dump: a plain decode loads an optional library, or one at run time" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "no program links libsystemd; a plain decode loads nothing more: $*"
exit "$status"
