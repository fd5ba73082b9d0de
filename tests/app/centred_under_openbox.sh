#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Under a window manager that frames windows and honours their positions (openbox,
# on a private Xvfb), the main window and the About box open with their frames centred
# on the screen: the box on its first opening already, and again on its second; at
# 1x and at 2x, where the window manager's frame is in the screen's pixels and the
# windows are placed in Qt's.
#   centred_under_openbox.sh VANDRELLE_VIEW SOURCE
# Exits 77 (skipped) with the reason where openbox or the tools are missing.
set -uo pipefail
view=$(realpath "$1") source=$(realpath "$2")

source "$(dirname "$0")/../support/private_session.sh"
need Xvfb openbox xdotool xwininfo xprop
screen_w=2048 screen_h=1536
start_xvfb ${screen_w}x${screen_h}x24
export DISPLAY=$xvfb_display
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$run HOME=$run
openbox --sm-disable >"$run/openbox.log" 2>&1 &
track $!
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

failed=0
# The frame's middle against the screen's, for the mapped window named TITLE. The
# window manager frames a window in steps and the program centres it again once the
# frame is known, so this waits (up to 20 s, for a loaded machine) for it to settle.
check_centred() {
    local title=$1 when=$2 id x y w h l r t b cx=0 cy=0 seen=""
    for _ in $(seq 200); do
        sleep 0.1
        id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n 1)
        [[ -n "$id" ]] || continue
        read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null |
            sed -n 's/.*= //; s/,//gp')
        [[ -n "${b:-}" ]] || continue
        read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF }
            /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF }
            END { print x, y, w, h }')
        seen="client ${w}x${h} at $x,$y, frame $l $r $t $b"
        # Twice the frame's middle against the screen's size, within a pixel.
        cx=$(((x - l) * 2 + l + w + r - screen_w)) cy=$(((y - t) * 2 + t + h + b - screen_h))
        ((cx >= -2 && cx <= 2 && cy >= -2 && cy <= 2)) && break
    done
    echo "$title ($when): ${seen:-never shown with a frame}"
    if ((cx < -2 || cx > 2 || cy < -2 || cy > 2)); then
        echo "FAIL: the frame of $title ($when) is not centred"
        failed=1
    fi
}

# Help > About from the keyboard. On a loaded machine the menu may not have taken the
# keyboard yet when "a" arrives, so the menu is closed and asked for again.
open_about() {
    local _attempt
    for _attempt in 1 2 3; do
        xdotool search --onlyvisible --name '^Vandrelle$' windowactivate --sync 2>/dev/null
        xdotool key alt+o
        sleep 0.3
        xdotool key a
        for _ in $(seq 50); do
            xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1 && return
            sleep 0.1
        done
        xdotool key Escape
    done
}

for scale in 1 2; do
    (cd "$(dirname "$source")" && QT_SCALE_FACTOR=$scale exec "$view" "$source") \
        >"$run/view.out" 2>"$run/view-$scale.err" &
    app=$!
    track "$app"
    check_centred Vandrelle "${scale}x, first shown"
    for opening in first second; do
        open_about
        check_centred About "${scale}x, $opening opening"
        xdotool key Return
        for _ in $(seq 100); do
            xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1 || break
            sleep 0.1
        done
    done
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    if [[ -s "$run/view-$scale.err" ]]; then
        echo "FAIL: the program wrote on stderr at ${scale}x:"
        cat "$run/view-$scale.err"
        failed=1
    fi
done
((failed)) && exit 1
echo "passed: both frames centred, at 1x and at 2x"
