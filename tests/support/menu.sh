# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What the scripts that choose from the Options menu of a running window program share,
# through xdotool on $DISPLAY (with private_session.sh sourced before):
#   menu_shown WINDOW
#                    whether a menu of the program that owns WINDOW is open
#   from_menu WINDOW LETTER DONE...
#                    chooses LETTER from the Options menu of WINDOW (Alt+O, then the
#                    letter once the menu is open) until the command DONE succeeds,
#                    waiting up to 5 s for it each time; a menu that did not open or
#                    missed the letter is closed and asked for again, three times at most
# A menu is a window of the program's that no window manager frames: Qt marks as a menu
# only the first window it makes for one, and makes a new one once a menu has closed.
menu_shown() {
    local pid window
    pid=$(xdotool getwindowpid "$1" 2>/dev/null) || return 1
    for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}

from_menu() {
    local window=$1 letter=$2 _
    shift 2
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$window" key alt+o 2>/dev/null
        if await 50 menu_shown "$window"; then
            xdotool key "$letter"
            await 50 "$@" && return 0
        fi
        xdotool key Escape
    done
    return 1
}
