#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A disk image opens in vandrelle-view from the desktop, as a file manager opens it:
# the build is installed into a private prefix, the desktop's database updated as the
# package's trigger does, and each disk image type the entry lists is made by its real
# tool, under a file name with spaces, quotes, a leading dash, a newline or other odd
# characters. For each: shared-mime-info calls it the type the entry lists, GIO knows
# the entry as the type's application, and `gio open` starts the installed
# vandrelle-view from that entry with the file's whole path as its one SOURCE, whose
# window opens on a private Xvfb without a word on stderr.
#   opens_from_entry.sh CMAKE BUILD_DIR ENTRY_ID SAMPLE_RECORD
# Exits 77 (skipped) with the reason where a tool is missing.
set -uo pipefail
cmake=$1 build=$(realpath "$2") entry_id=$3 record=$(realpath "$4")

source "$(dirname "$0")/../support/private_session.sh"
need gio update-desktop-database qemu-img xz Xvfb xdotool xprop
[[ -d /usr/share/mime/application ]] || skip "shared-mime-info is not installed"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

stage=$run/prefix
"$cmake" --install "$build" --prefix "$stage" >"$run/install.log" 2>&1 ||
    { cat "$run/install.log"; exit 1; }
entry=$stage/share/applications/$entry_id.desktop
[[ -f "$entry" ]] || { echo "FAIL: the install has no $entry_id.desktop"; exit 1; }
update-desktop-database "$stage/share/applications"

# A desktop that knows no other application: the prefix's entries and the system's
# type database, a home of its own, no session bus or GVfs to reach.
mkdir -p "$run/system" "$run/home"
ln -s /usr/share/mime "$run/system/mime"
export HOME=$run/home XDG_CONFIG_HOME=$run/home/.config XDG_DATA_HOME=$run/home/.local/share
export XDG_DATA_DIRS=$stage/share:$run/system XDG_RUNTIME_DIR=$run
export PATH=$stage/bin:$PATH GIO_USE_VFS=local
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/no-session-bus
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# One raw image with the record at sectors 62 and 63, and each container made of it.
images=$run/images
mkdir -p "$images"
raw=$run/base.img
truncate -s 1M "$raw"
dd if="$record" of="$raw" bs=512 seek=61 conv=notrunc status=none
# type|file name|how it is made from the raw image, to "$out"
cases=(
    'application/x-raw-disk-image|disk with spaces.img|cp "$raw" "$out"'
    'application/x-raw-disk-image-xz-compressed|ünïcødé & 100%.img.xz|xz -c "$raw" >"$out"'
    'application/x-qemu-disk|it'"'"'s "quoted" $HOME.qcow2|qemu-img convert -q -O qcow2 "$raw" "$out"'
    'application/x-vhd-disk|-starts-with-a-dash.vhd|qemu-img convert -q -O vpc "$raw" "$out"'
    'application/x-vhdx-disk|back\slash;semi|colon:.vhdx|qemu-img convert -q -O vhdx "$raw" "$out"'
    'application/x-vmdk-disk|tab	star*question?.vmdk|qemu-img convert -q -O vmdk "$raw" "$out"'
    'application/x-vdi-disk|new
line [brackets].vdi|qemu-img convert -q -O vdi "$raw" "$out"'
)
listed=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d' | sort)
made=$(for c in "${cases[@]}"; do echo "${c%%|*}"; done | sort)
[[ "$listed" == "$made" ]] ||
    fail "the entry lists other types than the images made here: $(tr '\n' ' ' <<<"$listed")"

start_xvfb 1024x768x24
export DISPLAY=$xvfb_display

# The process ID of the one visible window named Vandrelle, once it is there.
window_pid() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vandrelle$' 2>/dev/null | head -n 1)
    [[ -n "$id" ]] && xprop -id "$id" _NET_WM_PID | sed -n 's/.* = //p'
}

for c in "${cases[@]}"; do
    type=${c%%|*} rest=${c#*|}
    name=${rest%|*} make=${rest##*|}
    out=$images/$name
    label=$(printf '%q' "$name")
    eval "$make" || { fail "$type: could not make $label"; continue; }

    detected=$(gio info -a standard::content-type "$out" | sed -n 's/^ *standard::content-type: //p')
    [[ "$detected" == "$type" ]] || fail "$label is $detected to shared-mime-info, not $type"
    known=$(gio mime "$type")
    grep -qx "[[:space:]]*$entry_id.desktop" <<<"$known" ||
        fail "GIO does not know $entry_id for $type: $(tr '\n' ' ' <<<"$known")"

    : >"$run/launched.err"
    (cd "$images" && gio open "$out") >/dev/null 2>"$run/launched.err" ||
        { fail "gio open $label: $(cat "$run/launched.err")"; continue; }
    pid=$(window_pid)
    if [[ -z "$pid" ]]; then
        fail "no window opened for $label: $(cat "$run/launched.err")"
        continue
    fi
    track "$pid"
    mapfile -d '' -t argv <"/proc/$pid/cmdline"
    launched_from=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^GIO_LAUNCHED_DESKTOP_FILE=//p')
    [[ "$(readlink "/proc/$pid/exe")" == "$stage/bin/vandrelle-view" ]] ||
        fail "$label opened $(readlink "/proc/$pid/exe"), not the installed vandrelle-view"
    [[ "$launched_from" == "$entry" ]] || fail "$label was opened by '${launched_from:-no entry}'"
    # The path whole, as one argument, after an end of options or alone.
    given=("${argv[@]:1}")
    [[ ${given[0]:-} == "--" ]] && given=("${given[@]:1}")
    [[ ${#given[@]} == 1 && "${given[0]}" == "$out" ]] ||
        fail "$label: vandrelle-view was given $(printf '%q ' "${argv[@]:1}")"
    # A SOURCE it could not read, or read as holding no record, is said on stderr.
    [[ -s "$run/launched.err" ]] && fail "$label: $(cat "$run/launched.err")"
    echo "$type: $label opened in vandrelle-view (process $pid)"
    kill "$pid"
    for _ in $(seq 50); do
        [[ -e "/proc/$pid" ]] || break
        sleep 0.1
    done
done

((failed)) && exit 1
echo "passed: every disk image type the entry lists opens in vandrelle-view from its entry"
