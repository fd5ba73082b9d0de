# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What the scripts that drive the About box of a running window program share, through
# xdotool on $DISPLAY (a display of their own with no window manager):
#   await TENTHS COMMAND...
#                    waits up to TENTHS tenths of a second for COMMAND to succeed
#   open_about WINDOW
#                    opens the About box from the menu of the main window WINDOW, asking
#                    again when the menu misses a key; sets $about to the box's window,
#                    and fails when it does not open
#   about_closed     whether no About box is shown
#   trigger_credits  holds F8 and Ctrl and clicks the second icon of the box in $about
await() {
    local tenths=$1 _
    shift
    for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
    return 1
}

open_about() {
    local _
    about=
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$1" key alt+o
        sleep 0.2
        xdotool key a
        about=$(timeout 5 xdotool search --sync --onlyvisible --name '^About$' 2>/dev/null |
            head -n 1)
        [[ -n $about ]] && return 0
        # The menu took the keyboard too late: close it and ask again.
        xdotool key Escape
    done
    return 1
}

about_closed() { ! xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1; }

trigger_credits() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$about")"
    # The second icon lies at (144, 40) in the upper panel, which lies at (8, 8).
    xdotool keydown F8 keydown ctrl mousemove $((X + 168)) $((Y + 64)) click 1 keyup ctrl keyup F8
}
