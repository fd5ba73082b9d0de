# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What the scripts that drive the About box of a running window program share, through
# xdotool on $DISPLAY (a display of their own with no window manager, private_session.sh
# sourced before):
#   open_about WINDOW
#                    opens the About box from the menu of the main window WINDOW, asking
#                    again when the menu misses a key (menu.sh); sets $about to the box's
#                    window, and fails when it does not open
#   about_closed     whether no About box is shown
#   trigger_credits  holds F8 and Ctrl and clicks the second icon of the box in $about
#   credits_shown    whether the box in $about shows the credits
source "$(dirname "${BASH_SOURCE[0]}")/menu.sh"

about_shown() {
    about=$(xdotool search --onlyvisible --name '^About$' 2>/dev/null | head -n 1)
    [[ -n $about ]]
}

open_about() {
    about=
    from_menu "$1" a about_shown
}

about_closed() { ! xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1; }

trigger_credits() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$about")"
    # The second icon lies at (144, 40) in the upper panel, which lies at (8, 8).
    xdotool keydown F8 keydown ctrl mousemove $((X + 168)) $((Y + 64)) click 1 keyup ctrl keyup F8
}

# The credits cover the box's client area: mostly the black of their background
# where the texture and the icons were.
credits_shown() {
    local shade
    shade=$(import -window "$about" -crop 250x137+23+20 +repage png:- 2>/dev/null |
        convert png:- -fill white +opaque black -format '%[fx:mean]' info: 2>/dev/null)
    [[ -n $shade ]] && awk -v s="$shade" 'BEGIN { exit !(s < 0.5) }'
}
