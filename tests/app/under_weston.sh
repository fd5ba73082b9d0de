#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# vandrelle-view under a real compositor: weston (its X11 backend on a private Xvfb,
# which gives it a seat for input) with XWayland beside it. The window is opened
# natively and through XWayland, each on a record that fills it, and driven with the
# pointer and the keyboard through the seat:
#   - the window opens, at its designed size;
#   - with the About box open, a click on the main window leaves the box on top
#     (weston's own stacking, read through its debug protocol); through XWayland the
#     box names the same desktop entry as the window;
#   - Esc leaves the box open, Enter closes it;
#   - dragging a corner and asking to maximise (Qt's title-bar button natively, a
#     double click on weston's title bar through XWayland) neither ends the program
#     nor changes the window's size;
#   - Alt+F4 ends the program with status 0, and it wrote nothing on stderr.
# Screenshots of each stage are left in OUT_DIR.
#   under_weston.sh VANDRELLE_VIEW SOURCE OUT_DIR
# Exits 77 (skipped) with the reason where weston, XWayland or the tools are missing
# or weston cannot start.
set -uo pipefail
view=$(realpath "$1") source=$(realpath "$2") out=$(realpath -m "$3")
mkdir -p "$out"

fail() { echo "FAIL: $*"; failed=1; }
failed=0

# Everything private: the runtime folder (0700), the sockets in it, the X displays.
source "$(dirname "$0")/../support/private_session.sh"
source "$(dirname "$0")/../support/menu.sh"
need Xvfb weston weston-debug Xwayland xdotool xwininfo import

# The outer X server is larger than weston's output, so that the pointer can leave
# weston's window: weston follows the X pointer from where it last entered.
start_xvfb 1280x1024x24
outer=$xvfb_display

cat >"$run/weston.ini" <<'EOF'
[core]
idle-time=0
xwayland=true

[shell]
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
background-color=0xff204060

[input-method]
path=
EOF
export XDG_RUNTIME_DIR=$run
socket=vandrelle-test
DISPLAY=$outer weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 \
    --socket=$socket --config="$run/weston.ini" --debug --log="$run/weston.log" \
    >"$run/weston.out" 2>&1 &
weston=$!
track "$weston"
xwayland=""
for _ in $(seq 100); do
    xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$run/weston.log" 2>/dev/null)
    [[ -S "$run/$socket" && -n "$xwayland" ]] && break
    kill -0 "$weston" 2>/dev/null || break
    sleep 0.1
done
[[ -S "$run/$socket" && -n "$xwayland" ]] ||
    skip "weston did not start with XWayland: $(tail -n 2 "$run/weston.log" "$run/weston.out" 2>/dev/null | tr '\n' ' ')"

# Input through the outer X server, each step once the X servers, weston and the
# program have done all the one before it gave them.
outer_x() { DISPLAY=$outer xdotool "$@"; }
# Puts weston's pointer at X, Y: out of its window and in again, where it enters.
point() {
    outer_x mousemove 1200 1000
    settle
    outer_x mousemove "$1" "$2"
    settle
}
click() { point "$1" "$2"; outer_x click 1; settle; }
key() { outer_x key "$@"; settle; }

# The compositor's windows, top first: "TITLE LEFT TOP RIGHT BOTTOM" for each.
windows() {
    WAYLAND_DISPLAY=$socket timeout 5 weston-debug scene-graph 2>/dev/null | awk '
        /top-level window / { match($0, /top-level window \047[^\047]*\047/)
                              title = substr($0, RSTART + 18, RLENGTH - 19); next }
        title != "" && /position:/ { gsub(/[(),>-]/, " "); print title, $2, $3, $4, $5
                                     title = "" }'
}
window() { windows | awk -v t="$1" '$1 == t { print $2, $3, $4, $5; exit }'; }
topmost() { windows | awk 'NR == 1 { print $1 }'; }
wait_window() {
    local want=$1
    for _ in $(seq 50); do
        [[ -n "$(window "$want")" ]] && return 0
        sleep 0.2
    done
    return 1
}
gone_window() {
    for _ in $(seq 25); do
        [[ -z "$(window "$1")" ]] && return 0
        sleep 0.2
    done
    return 1
}
# A window's own area, without the frame and shadow weston draws around an X window:
# "LEFT TOP RIGHT BOTTOM".
rect() {
    local mode=$1 title=$2
    if [[ $mode == native ]]; then
        window "$title"
        return
    fi
    DISPLAY=$xwayland xwininfo -name "$title" 2>/dev/null | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { if (w) print x, y, x + w, y + h }'
}
shot() { DISPLAY=$outer import -window root -crop 1024x768+0+0 "$out/$1.png" 2>/dev/null; }
size_of() { local r; read -r -a r <<<"$1"; echo "$((r[2] - r[0]))x$((r[3] - r[1]))"; }
# Waits a while for the main window to be SIZE again (with its frame).
back_to_size() {
    for _ in $(seq 25); do
        [[ $(size_of "$(window Vandrelle)") == "$1" ]] && return 0
        sleep 0.2
    done
    return 1
}

# Whether the program has a menu open: natively a popup surface in weston's scene, through
# XWayland a popup menu among its X windows.
menu_open() {
    local mode=$1
    if [[ $mode == native ]]; then
        WAYLAND_DISPLAY=$socket timeout 5 weston-debug scene-graph 2>/dev/null | grep -q 'role xdg_popup'
    else
        DISPLAY=$xwayland menu_shown \
            "$(DISPLAY=$xwayland xdotool search --onlyvisible --name '^Vandrelle$' 2>/dev/null | head -n 1)"
    fi
}

# open_about MODE X Y: Options > About from the keyboard after a click on the main window at
# X, Y; "a" once the menu is open. A menu that did not open or missed the key is closed
# and asked for again, three times at most.
open_about() {
    local mode=$1 x=$2 y=$3 attempt
    for attempt in 1 2 3; do
        click "$x" "$y"
        key alt+o
        if await 100 menu_open "$mode"; then
            key a
            wait_window About && return 0
            echo "$mode: the menu was open, but the About box did not open after \"a\" (attempt $attempt)"
        else
            echo "$mode: the menu did not open after Alt+O (attempt $attempt)"
        fi
        key Escape
    done
    return 1
}

# mode: native or xwayland
check_mode() {
    local mode=$1 app main about size
    echo "== $mode"
    (
        cd "$(dirname "$source")" || exit 1
        unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE
        export XDG_RUNTIME_DIR=$run WAYLAND_DISPLAY=$socket
        [[ $mode == xwayland ]] && export DISPLAY=$xwayland
        # A sanitizer build's leak report at exit is not what this test looks at.
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec "$view" "$source"
    ) >"$run/$mode.out" 2>"$run/$mode.err" &
    app=$!
    track "$app"

    if ! wait_window Vandrelle; then
        fail "$mode: the window did not open"
        return
    fi
    settle
    main=$(window Vandrelle)
    size=$(size_of "$main")
    echo "window at $main ($size with its frame)"
    shot "$mode-window"

    # The About box from the menu, with the keyboard.
    read -r -a m <<<"$(rect "$mode" Vandrelle)"
    if ! open_about "$mode" $((m[0] + 200)) $((m[1] + 140)); then
        fail "$mode: the About box did not open"
    else
        read -r -a a <<<"$(rect "$mode" About)"
        if [[ $mode == xwayland ]]; then
            # The box names the same desktop entry as the window it belongs to.
            local named
            named=$(for title in Vandrelle About; do
                DISPLAY=$xwayland xdotool search --onlyvisible --name "^$title\$" 2>/dev/null |
                    head -n 1 | xargs -r -I{} env DISPLAY="$xwayland" xprop -id {} _KDE_NET_WM_DESKTOP_FILE
            done | sed -n 's/^[^"]*"\(.*\)"$/\1/p' | sort | uniq -c)
            [[ $(wc -l <<<"$named") == 1 && $named == *" 2 "* ]] ||
                fail "$mode: the window and the About box do not both name one desktop entry: ${named:-none}"
        fi
        # A point of the main window outside the box.
        local x=$((m[0] + 30)) y=$((m[1] + 120))
        if ((x >= a[0] && x < a[2] && y >= a[1] && y < a[3])); then
            x=$((m[2] - 30))
        fi
        click "$x" "$y"
        shot "$mode-about-after-click"
        [[ $(topmost) == About ]] || fail "$mode: a click on the main window put it over the About box"
        if [[ $mode == native ]]; then
            # The box's own maximise button: it keeps its size, and the program lives.
            local box_size
            box_size=$(size_of "$(window About)")
            click $((a[2] - 40)) $((a[1] + 14))
            kill -0 "$app" 2>/dev/null || { fail "$mode: maximising the About box ended the program"; return; }
            [[ $(size_of "$(window About)") == "$box_size" ]] ||
                fail "$mode: the About box is $(size_of "$(window About)") after asking to maximise"
        fi
        key Escape
        [[ -n "$(window About)" ]] || fail "$mode: Esc closed the About box"
        key Return
        gone_window About || fail "$mode: Enter did not close the About box"
    fi

    # A corner dragged outwards: Qt's frame natively, weston's through XWayland.
    read -r -a m <<<"$(rect "$mode" Vandrelle)"
    local edge=-2
    [[ $mode == xwayland ]] && edge=3
    point $((m[2] + edge)) $((m[3] + edge))
    outer_x mousedown 1
    # At a hand's pace: ten moves in half a second.
    for i in $(seq 10); do outer_x mousemove $((m[2] + edge + i * 9)) $((m[3] + edge + i * 9)); sleep 0.05; done
    outer_x mouseup 1
    settle
    back_to_size "$size" ||
        fail "$mode: a dragged corner resized the window to $(size_of "$(window Vandrelle)")"

    # Maximise: natively Qt's title-bar button, through XWayland weston's title bar.
    read -r -a m <<<"$(rect "$mode" Vandrelle)"
    if [[ $mode == native ]]; then
        click $((m[2] - 40)) $((m[1] + 14))
    else
        point $((m[0] + 200)) $((m[1] - 12))
        outer_x click --repeat 2 --delay 100 1
    fi
    settle
    shot "$mode-after-maximise"
    if ! kill -0 "$app" 2>/dev/null; then
        fail "$mode: asking to maximise ended the program"
    else
        back_to_size "$size" ||
            fail "$mode: the window is $(size_of "$(window Vandrelle)") after asking to maximise"
    fi

    # Alt+F4 closes the window and ends the program.
    read -r -a m <<<"$(rect "$mode" Vandrelle)"
    click $((m[0] + 200)) $((m[1] + 140))
    outer_x key alt+F4
    local status=""
    for _ in $(seq 50); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app" 2>/dev/null; then
        if [[ -z "$(window Vandrelle)" ]]; then
            fail "$mode: Alt+F4 closed the window, but the program did not end; its threads wait in" \
                "$(for t in /proc/"$app"/task/*; do printf '%s ' "$(cat "$t/wchan" 2>/dev/null)"; done)"
        else
            fail "$mode: Alt+F4 did not end the program"
        fi
        # Ended, so that it holds up nothing after it.
        kill "$app"
        wait "$app"
    else
        wait "$app"
        status=$?
        [[ $status == 0 ]] || fail "$mode: the program ended with status $status"
    fi
    if [[ -s "$run/$mode.err" ]]; then
        fail "$mode: the program wrote on stderr:"
        sed 's/^/    /' "$run/$mode.err"
    fi
}

check_mode native
check_mode xwayland

if ((failed)); then
    echo "weston's log:"
    sed 's/^/    /' "$run/weston.log" | tail -n 20
    exit 1
fi
echo "passed: native and XWayland"
