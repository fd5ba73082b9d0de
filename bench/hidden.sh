#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The processor time of the credits once they run on out of sight: starts vandrelle-view
# on the demo record, in a folder whose music is a short tune, on an Xvfb of its own with
# ALSA's null device for a sound card; opens the About box, triggers the credits, waits
# for the music to end, closes the box, and prints the program's share of one core over
# SECONDS, and the same before the trigger (the box opened and closed), which the rest of
# the program costs. The anchor beside them, over the same time, is bench_bare_ticks: a
# window and a hidden control ticking every 50 ms, which is what stepping at the credits'
# pace would cost at the least.
#   bench/hidden.sh [BUILD_DIR [SECONDS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
seconds=${2:-20}
program="$build/app/vandrelle-view"
anchor="$build/bench/bench_bare_ticks"
for tool in "$program" "$anchor"; do
    [[ -x "$tool" ]] || { echo "hidden: $tool is not built" >&2; exit 1; }
done

skip() { echo "$(basename "$0"): $*" >&2; exit 1; }
source "$root/tests/support/private_session.sh"
source "$root/tests/support/about_box.sh"
start_xvfb 1024x768x24
export DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$run"
printf 'pcm.!default { type null }\nctl.!default { type hw card 31 }\n' >"$run/asound.conf"
export ALSA_CONFIG_PATH="$run/asound.conf" PULSE_SERVER="unix:$run/no-server"

# Two seconds of music: eight eighth notes at 120 beats a minute.
mkdir "$run/here"
cp "$root/demo/sample-record.bin" "$root/demo/sysconf.dat" "$run/here/"
python3 - "$run/here/SYSCONF.OBR" <<'EOF'
import struct, sys
track = b""
for key in (60, 62, 64, 65, 67, 69, 71, 72):
    track += bytes([0x00, 0x90, key, 100, 0x81, 0x70, 0x80, key, 0])
track += bytes([0x00, 0xFF, 0x2F, 0x00])
with open(sys.argv[1], "wb") as out:
    out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
    out.write(b"MTrk" + struct.pack(">I", len(track)) + track)
EOF

# The processor time of all a process's threads, in nanoseconds.
cputime() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
threads() { ls /proc/"$1"/task | wc -l; }
share() { # share PID SECONDS: the process's share of one core over that time
    local c0 t0 c1 t1
    c0=$(cputime "$1"); t0=$(date +%s%N); sleep "$2"; c1=$(cputime "$1"); t1=$(date +%s%N)
    awk -v c="$((c1 - c0))" -v t="$((t1 - t0))" 'BEGIN { printf "%.3f", 100 * c / t }'
}

opened() { open_about "$window" || { echo "hidden: the About box did not open" >&2; exit 1; }; }
close_about() {
    xdotool windowfocus --sync "$about" key Return
    await 50 about_closed || { echo "hidden: the About box did not close" >&2; exit 1; }
}

cd "$run/here"
"$program" sample-record.bin 2>"$run/stderr" &
prog=$!
track "$prog"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vandrelle$' | head -n 1)
# The program as it idles once the box has been opened and closed, before any trigger.
opened
settle
before=$(threads "$prog")
close_about
settle
idle=$(share "$prog" "$seconds")

opened
settle
trigger_credits
music_opened() { grep -q libfluidsynth "/proc/$prog/maps"; }
# Ended once the loading thread and the sound output's are gone, and stay gone for a
# second: the tune takes a moment on the null device.
quiet=0
music_ended() {
    if [[ $(threads "$prog") -le $before ]]; then quiet=$((quiet + 1)); else quiet=0; fi
    ((quiet >= 10))
}
await 100 music_opened || { echo "hidden: the music was not opened" >&2; exit 1; }
await 300 music_ended || { echo "hidden: the music did not end" >&2; exit 1; }
close_about
settle
kill -0 "$prog" 2>/dev/null || { echo "hidden: the program ended: $(cat "$run/stderr")" >&2; exit 1; }
hidden=$(share "$prog" "$seconds")

"$anchor" &
bare=$!
track "$bare"
timeout 20 xdotool search --sync --onlyvisible --name '^Bare ticks$' >/dev/null
settle "$bare"
ticks=$(share "$bare" "$seconds")

echo "box closed after the trigger, music ended: $hidden% of one core ($seconds s each)"
echo "the same before the trigger: $idle%; the hidden credits' own share: $(awk -v h="$hidden" -v i="$idle" 'BEGIN { printf "%.3f", h - i }')%"
echo "anchor, bare 50-ms ticks: $ticks%"
awk -v h="$hidden" -v i="$idle" -v t="$ticks" 'BEGIN { if (t > 0) printf "ratio of the credits'"'"' own share to the anchor: %.2f\n", (h - i) / t }'
