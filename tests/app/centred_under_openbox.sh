#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Under a window manager that frames windows and honours their positions (openbox,
# on a private Xvfb), the main window and the About box open with their frames centred
# on the screen: the box on its first opening already, and again on its second; at
# 1x and at 2x, where the window manager's frame is in the screen's pixels and the
# windows are placed in Qt's, so that only every second screen pixel is reachable.
# Each runs under two private openbox themes, whose title font (Liberation Sans, which
# the program itself needs) and border give two title bar heights, one with an odd and
# one with an even difference between the frame's top and bottom: the frame does not
# depend on the fonts and themes the machine happens to have.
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
export XDG_RUNTIME_DIR=$run HOME=$run XDG_DATA_HOME=$run/share XDG_CONFIG_HOME=$run/config

# The window openbox names on the root window as its own, while it exists.
wm_check() {
    local id
    id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
    [[ -n "$id" ]] && xprop -id "$id" _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && echo "$id"
}

# A theme NAME with a border of BORDER pixels and its title in Liberation Sans bold of
# SIZE points, and openbox started on it (the one before it stopped, and gone).
openbox_pid=""
start_openbox() {
    local name=$1 border=$2 size=$3 place
    mkdir -p "$XDG_DATA_HOME/themes/$name/openbox-3"
    printf '%s\n' "border.width: $border" 'padding.width: 3' 'padding.height: 2' \
        'window.client.padding.width: 0' 'window.client.padding.height: 0' \
        >"$XDG_DATA_HOME/themes/$name/openbox-3/themerc"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<openbox_config xmlns="http://openbox.org/3.4/rc"><theme>'
        echo "<name>$name</name><titleLayout>NLIMC</titleLayout>"
        for place in ActiveWindow InactiveWindow; do
            echo "<font place=\"$place\"><name>Liberation Sans</name><size>$size</size>"
            echo '<weight>bold</weight><slant>normal</slant></font>'
        done
        echo '</theme></openbox_config>'
    } >"$run/rc-$name.xml"
    if [[ -n "$openbox_pid" ]]; then
        kill "$openbox_pid"
        wait "$openbox_pid" 2>/dev/null
        for _ in $(seq 100); do
            [[ -z "$(wm_check)" ]] && break
            sleep 0.1
        done
    fi
    openbox --sm-disable --config-file "$run/rc-$name.xml" >"$run/openbox-$name.log" 2>&1 &
    openbox_pid=$!
    track "$openbox_pid"
    for _ in $(seq 100); do
        [[ -n "$(wm_check)" ]] && return
        sleep 0.1
    done
    echo "FAIL: openbox did not start with the theme $name: $(tail -n 1 "$run/openbox-$name.log")"
    exit 1
}

failed=0
# The frame's middle against the screen's, for the mapped window named TITLE at SCALE.
# The window manager frames a window in steps and the program centres it again once
# the frame is known, so this waits (up to 20 s, for a loaded machine) for it to
# settle. Leaves the frame's top less its bottom in $title_less_bottom.
check_centred() {
    local title=$1 scale=$2 when=$3 id x y w h l r t b cx=0 cy=0 seen=""
    title_less_bottom=""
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
        title_less_bottom=$((t - b))
        # Twice the frame's middle against the screen's size. The window stands a whole
        # number of Qt's pixels from the edge, SCALE screen pixels each: the nearest of
        # those positions misses the true middle by at most half of one, so twice the
        # middle by at most SCALE.
        cx=$(((x - l) * 2 + l + w + r - screen_w)) cy=$(((y - t) * 2 + t + h + b - screen_h))
        ((cx >= -scale && cx <= scale && cy >= -scale && cy <= scale)) && break
    done
    echo "$title ($when): ${seen:-never shown with a frame}"
    if ((cx < -scale || cx > scale || cy < -scale || cy > scale)); then
        echo "FAIL: the frame of $title ($when) is not centred"
        failed=1
    fi
}

# Help > About from the keyboard: "a" once the program has opened the menu. Should the
# menu not have taken the keyboard all the same, it is closed and asked for again.
open_about() {
    local _attempt
    for _attempt in 1 2 3; do
        xdotool search --onlyvisible --name '^Vandrelle$' windowactivate --sync 2>/dev/null
        xdotool key alt+o
        settle
        xdotool key a
        for _ in $(seq 50); do
            xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1 && return
            sleep 0.1
        done
        xdotool key Escape
    done
}

# NAME:BORDER:SIZE. In Liberation Sans these frame a window by 1 1 18 1 (left, right,
# top, bottom: the top less the bottom odd, so at 2x the true middle lies half a Qt
# pixel between two reachable positions) and by 2 2 26 2 (even).
differences=()
for theme in thin:1:8 wide:2:12; do
    IFS=: read -r name border size <<<"$theme"
    start_openbox "$name" "$border" "$size"
    for scale in 1 2; do
        when="$name theme, ${scale}x"
        (cd "$(dirname "$source")" && QT_SCALE_FACTOR=$scale exec "$view" "$source") \
            >"$run/view.out" 2>"$run/view-$name-$scale.err" &
        app=$!
        track "$app"
        check_centred Vandrelle "$scale" "$when, first shown"
        [[ -n "$title_less_bottom" ]] && differences+=("$title_less_bottom")
        for opening in first second; do
            open_about
            check_centred About "$scale" "$when, $opening opening"
            xdotool key Return
            for _ in $(seq 100); do
                xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1 || break
                sleep 0.1
            done
        done
        kill "$app" 2>/dev/null
        wait "$app" 2>/dev/null
        if [[ -s "$run/view-$name-$scale.err" ]]; then
            echo "FAIL: the program wrote on stderr ($when):"
            cat "$run/view-$name-$scale.err"
            failed=1
        fi
    done
done
# Both kinds of frame were seen, or the test did not test what it says.
odd=0 even=0
for difference in "${differences[@]}"; do
    ((difference % 2)) && odd=1 || even=1
done
if ((!odd || !even)); then
    echo "FAIL: the themes gave the frame's top less its bottom as ${differences[*]:-nothing}:" \
        "not both an odd and an even one"
    failed=1
fi
((failed)) && exit 1
echo "passed: both frames centred, at 1x and at 2x, under both themes"
