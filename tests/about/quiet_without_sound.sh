#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The hidden credits on a machine with no sound server, as a user meets them: the
# program on an Xvfb of its own, the About box opened from the menu, F8 and Ctrl held
# and the second icon clicked, the box closed and the program ended from its menu. No
# PulseAudio server is there to be found, and ALSA has no device at all, or only one
# that throws the sound away. Whatever happens, the program writes nothing on stderr,
# leaves nothing in /dev/shm and never tries to start a JACK server: a stand-in jackd
# on the PATH and in ~/.jackdrc notes whether anybody runs it.
#   quiet_without_sound.sh PROGRAM SOURCE
set -uo pipefail
program=$1 source=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/private_session.sh"
source "$here/../support/about_box.sh"
need Xvfb xdotool xwininfo import convert
start_xvfb 1024x768x24
export DISPLAY="$xvfb_display"

mkdir -p "$run/bin" "$run/home" "$run/xdg"
chmod 700 "$run/xdg"
cat >"$run/bin/jackd" <<EOF
#!/bin/sh
echo "jackd \$*" >>"$run/jackd-ran"
exit 1
EOF
chmod +x "$run/bin/jackd"
echo "$run/bin/jackd -d dummy" >"$run/home/.jackdrc"

failed=0
fail() { echo "FAIL ($setup): $*"; failed=1; }

mapped() { grep -q libfluidsynth "/proc/$pid/maps" 2>/dev/null; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

for setup in no-device null-device; do
    case $setup in
    no-device) device='type hw card 31' ;;
    null-device) device='type null' ;;
    esac
    printf 'pcm.!default { %s }\nctl.!default { type hw card 31 }\n' "$device" >"$run/asound.conf"
    LC_ALL=C ls -A /dev/shm | LC_ALL=C sort >"$run/shm-before"
    rm -f "$run/jackd-ran"

    env -i PATH="$run/bin:$PATH" HOME="$run/home" XDG_RUNTIME_DIR="$run/xdg" \
        DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb ALSA_CONFIG_PATH="$run/asound.conf" \
        PULSE_SERVER="unix:$run/xdg/no-server" \
        "$program" "$source" >"$run/out" 2>"$run/err" &
    pid=$!
    track "$pid"
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vandrelle$' | head -n 1)
    [[ -n $window ]] || { fail "the window did not open"; continue; }
    open_about "$window" || { fail "the About box did not open"; continue; }
    trigger_credits
    await 100 credits_shown || fail "the credits did not start"
    await 100 mapped || fail "the music was not opened"
    xdotool windowfocus --sync "$about" key Return
    await 50 about_closed || fail "the About box did not close"
    # Ending waits for the sound bank, should it still be loading.
    from_menu "$window" x ended || { fail "the program did not end"; kill "$pid"; }
    wait "$pid" || fail "the program ended with status $?"

    [[ -s $run/err ]] && fail "it wrote on stderr: $(head -c 2000 "$run/err")"
    [[ -e $run/jackd-ran ]] && fail "it tried to start a JACK server: $(cat "$run/jackd-ran")"
    left=$(LC_ALL=C ls -A /dev/shm | LC_ALL=C sort | LC_ALL=C comm -13 "$run/shm-before" -)
    [[ -n $left ]] && fail "it left in /dev/shm: $left"
done

if ((failed)); then
    exit 1
fi
echo "passed: the credits make no noise where there is no sound server"
