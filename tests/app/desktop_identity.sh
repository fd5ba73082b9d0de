#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Both window programs are tied to their own desktop entry, as the desktops tie them:
#   - on X11 (a private Xvfb): the entry GNOME picks by WM_CLASS (the instance against
#     each entry's StartupWMClass first, then the class) is the program's own, and the
#     window names that entry for KDE in _KDE_NET_WM_DESKTOP_FILE;
#   - natively on Wayland (a private headless weston): the app id the compositor is
#     given (its protocol log) names the program's entry.
#   desktop_identity.sh ENTRY_FOLDER VANDRELLE VANDRELLE_VIEW SOURCE
# with ENTRY_FOLDER holding the desktop entries. Exits 77 (skipped) with the reason
# where Xvfb, weston or the tools are missing.
set -uo pipefail
entries=$(realpath "$1") vandrelle=$(realpath "$2") view=$(realpath "$3") source=$(realpath "$4")

source "$(dirname "$0")/../support/private_session.sh"
need Xvfb xdotool xprop weston weston-debug
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# KEY's value in the entry FILE's [Desktop Entry] group.
entry_value() {
    awk -F= -v key="$1" '/^\[/ { group = $0 } group == "[Desktop Entry]" && $1 == key {
        sub(/^[^=]*=/, ""); print; exit }' "$2"
}
# The entry GNOME ties an X11 window of WM_CLASS "INSTANCE", "CLASS" to: the one whose
# StartupWMClass is the instance, else the one whose StartupWMClass is the class.
entry_for_wm_class() {
    local part file
    for part in "$1" "$2"; do
        for file in "$entries"/*.desktop; do
            if [[ "$(entry_value StartupWMClass "$file")" == "$part" ]]; then
                basename "$file" .desktop
                return
            fi
        done
    done
}

# Each program in the folder of the sample record, with no system bus, so that
# vandrelle's disk is read or refused at once; a sanitizer build's leak report at exit
# is not what this test looks at.
start() {
    (
        cd "$(dirname "$source")" || exit 1
        export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$run/no-system-bus
        export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
        if [[ $1 == "$view" ]]; then exec "$1" "$source"; else exec "$1"; fi
    ) >"$run/out" 2>"$run/err" &
    app=$!
    track "$app"
}
stop() { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; }

# The entry whose Exec starts the program NAME.
own_entry() {
    local file
    for file in "$entries"/*.desktop; do
        if [[ "$(entry_value Exec "$file" | awk '{ print $1 }')" == "$1" ]]; then
            basename "$file" .desktop
            return
        fi
    done
}

echo "== X11"
start_xvfb 1024x768x24
for program in "$vandrelle" "$view"; do
    name=$(basename "$program") own=$(own_entry "$(basename "$program")")
    [[ -n "$own" ]] || { fail "no desktop entry starts $name"; continue; }
    DISPLAY=$xvfb_display XDG_RUNTIME_DIR=$run QT_QPA_PLATFORM=xcb start "$program"
    id=$(DISPLAY=$xvfb_display timeout 20 xdotool search --sync --onlyvisible --name '^Vandrelle$' 2>/dev/null | head -n 1)
    if [[ -z "$id" ]]; then
        fail "$name: no window on X11: $(cat "$run/err")"
        stop
        continue
    fi
    # WM_CLASS(STRING) = "instance", "class"
    wm_class=$(DISPLAY=$xvfb_display xprop -id "$id" WM_CLASS)
    instance=$(sed -n 's/^[^"]*"\([^"]*\)", "\([^"]*\)"$/\1/p' <<<"$wm_class")
    class=$(sed -n 's/^[^"]*"\([^"]*\)", "\([^"]*\)"$/\2/p' <<<"$wm_class")
    kde=$(DISPLAY=$xvfb_display xprop -id "$id" _KDE_NET_WM_DESKTOP_FILE | sed -n 's/^[^"]*"\(.*\)"$/\1/p')
    gnome=$(entry_for_wm_class "$instance" "$class")
    echo "$name: WM_CLASS \"$instance\", \"$class\"; GNOME: ${gnome:-no entry}; KDE: ${kde:-no entry}"
    [[ "$gnome" == "$own" ]] || fail "$name: GNOME would tie its window to '${gnome:-no entry}', not $own"
    [[ "$kde" == "$own" ]] || fail "$name: _KDE_NET_WM_DESKTOP_FILE is '$kde', not $own"
    stop
done

echo "== native Wayland"
export XDG_RUNTIME_DIR=$run
socket=vandrelle-identity
weston --backend=headless-backend.so --socket=$socket --debug --log="$run/weston.log" \
    >"$run/weston.out" 2>&1 &
track $!
for _ in $(seq 100); do
    [[ -S "$run/$socket" ]] && break
    sleep 0.1
done
[[ -S "$run/$socket" ]] || skip "weston did not start: $(tail -n 2 "$run/weston.log" 2>/dev/null | tr '\n' ' ')"
WAYLAND_DISPLAY=$socket weston-debug proto -o "$run/proto.log" 2>/dev/null &
track $!
for program in "$vandrelle" "$view"; do
    name=$(basename "$program") own=$(own_entry "$(basename "$program")")
    [[ -n "$own" ]] || continue
    # Only what this program asks for, after what the one before it did.
    seen=$(wc -l <"$run/proto.log")
    WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland start "$program"
    app_id=""
    for _ in $(seq 100); do
        app_id=$(tail -n +$((seen + 1)) "$run/proto.log" |
            sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\([^"]*\)").*/\1/p' | head -n 1)
        [[ -n "$app_id" ]] && break
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    echo "$name: app id ${app_id:-none}"
    [[ "$app_id" == "$own" ]] || fail "$name: the compositor was given the app id '${app_id:-none}', not $own: $(cat "$run/err")"
    stop
done

((failed)) && exit 1
echo "passed: both programs are tied to their own desktop entry on X11 and Wayland"
