#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The About box keeps the keyboard natively under GNOME's compositor: mutter, nested on
# a private Xvfb with a private session bus, runs vandrelle-view natively on Wayland and
# is driven with the outer X server's pointer and keyboard. With the About box open, a
# click on the main window (held as a person holds one) gives the keyboard to the main
# window, which the box blocks; the box must get it back, so that Enter closes it. What
# the program is told and asks for is read from its own protocol log (WAYLAND_DEBUG).
# A screenshot of each stage is left in OUT_DIR.
#   about_under_mutter.sh VANDRELLE_VIEW SOURCE OUT_DIR
# Exits 77 (skipped) with the reason where mutter or the tools are missing or mutter
# cannot start.
set -uo pipefail
view=$(realpath "$1") source=$(realpath "$2") out=$(realpath -m "$3")
mkdir -p "$out"

source "$(dirname "$0")/../support/private_session.sh"
need Xvfb mutter dbus-daemon xdotool import

start_xvfb 1024x768x24
outer=$xvfb_display
# Whatever mutter keeps of its own goes to the private folder.
export XDG_RUNTIME_DIR=$run HOME=$run XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache
dbus-daemon --session --nofork --address="unix:path=$run/bus" --print-address=3 \
    3>"$run/bus.address" >"$run/dbus.log" 2>&1 &
track $!
for _ in $(seq 100); do
    [[ -s "$run/bus.address" ]] && break
    sleep 0.05
done
[[ -s "$run/bus.address" ]] || skip "the session bus did not start: $(cat "$run/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus

socket=vandrelle-mutter
DISPLAY=$outer MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768 mutter --wayland --nested --no-x11 \
    --wayland-display=$socket >"$run/mutter.log" 2>&1 &
track $!
for _ in $(seq 200); do
    [[ -S "$run/$socket" ]] && break
    sleep 0.1
done
[[ -S "$run/$socket" ]] || skip "mutter did not start: $(tail -n 3 "$run/mutter.log" | tr '\n' ' ')"

(
    cd "$(dirname "$source")" || exit 1
    unset DISPLAY
    export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec "$view" "$source"
) >"$run/view.out" 2>"$run/wire.log" &
app=$!
track "$app"

x() { DISPLAY=$outer xdotool "$@"; }
shot() { DISPLAY=$outer import -window root "$out/$1.png" 2>/dev/null; }
# The wl_surface of the window titled TITLE, from the protocol log.
surface_of() {
    awk -v title="$1" '
        match($0, /get_xdg_surface\(new id xdg_surface@[0-9]+, wl_surface@[0-9]+\)/) {
            split(substr($0, RSTART, RLENGTH), f, /[@,)]/); xdg[f[2]] = f[4] }
        match($0, /xdg_surface@[0-9]+\.get_toplevel\(new id xdg_toplevel@[0-9]+\)/) {
            split(substr($0, RSTART, RLENGTH), f, /[@.)]/); top[f[4]] = xdg[f[2]] }
        match($0, /xdg_toplevel@[0-9]+\.set_title\("[^"]*"\)/) {
            s = substr($0, RSTART, RLENGTH); split(s, f, /[@.]/)
            if (s ~ "\\(\"" title "\"\\)$") found = top[f[2]] }
        END { if (found != "") print found }' "$run/wire.log"
}
# The wl_surface that had the keyboard last, after line AFTER of the protocol log.
keyboard_on() {
    tail -n +$(($1 + 1)) "$run/wire.log" |
        sed -n 's/.*wl_keyboard@[0-9]*\.enter([0-9]*, wl_surface@\([0-9]*\),.*/\1/p' | tail -n 1
}
# Waits up to 10 s for the keyboard to have entered SURFACE last, after line AFTER.
wait_keyboard() {
    for _ in $(seq 100); do
        [[ "$(keyboard_on "$2")" == "$1" ]] && return 0
        kill -0 "$app" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
lines() { wc -l <"$run/wire.log"; }

main=""
for _ in $(seq 200); do
    main=$(surface_of Vandrelle)
    [[ -n "$main" ]] && wait_keyboard "$main" 0 && break
    sleep 0.1
done
[[ -n "$main" ]] || { echo "FAIL: the window did not open"; exit 1; }
shot window

# The About box from the menu, with the keyboard. mutter centres the main window;
# the box goes to a corner, or over the window's middle: the window's lower right
# part is clear of it either way.
x mousemove 512 384 click 1
settle
x key alt+o
settle
x key a
about=""
for _ in $(seq 100); do
    about=$(surface_of About)
    [[ -n "$about" ]] && break
    sleep 0.1
done
[[ -n "$about" ]] || { echo "FAIL: the About box did not open"; exit 1; }
wait_keyboard "$about" 0 || { echo "FAIL: the About box did not get the keyboard when it opened"; exit 1; }
shot about

# The keyboard on the box after the click: the last surface it entered since then is
# the box, or (after three seconds) it has entered none.
# The button is held until mutter and the program have done all the press gave them.
before=$(lines)
x mousemove 780 540 mousedown 1
settle
x mouseup 1
kept=""
for i in $(seq 100); do
    on=$(keyboard_on "$before")
    if [[ "$on" == "$about" ]] || { ((i > 30)) && [[ -z "$on" ]]; }; then
        kept=yes
        break
    fi
    sleep 0.1
done
shot about-after-click
[[ -n "$kept" ]] ||
    { echo "FAIL: after a click on the main window the keyboard stays on it, not on the About box"; exit 1; }

before=$(lines)
x key Return
closed=""
for _ in $(seq 100); do
    grep -q 'xdg_toplevel@[0-9]*\.destroy()' < <(tail -n +$((before + 1)) "$run/wire.log") && closed=yes && break
    sleep 0.1
done
shot after-enter
[[ -n "$closed" ]] || { echo "FAIL: Enter did not close the About box"; exit 1; }
echo "passed: under mutter the About box gets the keyboard back after a click on the main window"
