#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window and the About box as a screen reader meets them: vandrelle-view on a
# private Xvfb, with a private session bus and the desktop's accessibility bus
# (at-spi2-core) on it, read through pyatspi. Each edit box must be named by its
# caption and read the text vandrelle-dump reports for the same record; the menu's
# items and the About box's controls must be named.
#   screen_reader.sh VANDRELLE_VIEW VANDRELLE_DUMP SOURCE
# Exits 77 (skipped) with the reason where the accessibility bus cannot start.
set -uo pipefail
view=$(realpath "$1") dump=$(realpath "$2") source=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
libexec=/usr/libexec

source "$here/../support/private_session.sh"
need Xvfb dbus-daemon
for tool in at-spi-bus-launcher at-spi2-registryd; do
    [[ -x "$libexec/$tool" ]] || skip "$libexec/$tool is missing: at-spi2-core is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

# Started here: nothing of the user's desktop, its buses or its setup is reached.
unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$run HOME=$run XDG_CONFIG_HOME=$run/config XDG_CONFIG_DIRS=$run/config

start_xvfb 1024x768x24
export DISPLAY=$xvfb_display

dbus-daemon --session --nofork --print-address=3 3>"$run/bus" >"$run/bus.log" 2>&1 &
track $!
for _ in $(seq 100); do [[ -s "$run/bus" ]] && break; sleep 0.05; done
[[ -s "$run/bus" ]] || skip "the session bus did not start: $(cat "$run/bus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$run/bus")
export DBUS_SESSION_BUS_ADDRESS

# The launcher starts the accessibility bus; the registry on it lists the applications.
"$libexec/at-spi-bus-launcher" --launch-immediately >"$run/launcher.log" 2>&1 &
track $!
"$libexec/at-spi2-registryd" >"$run/registry.log" 2>&1 &
track $!
ready=""
for _ in $(seq 50); do
    if /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' \
        >/dev/null 2>&1; then
        ready=1
        break
    fi
    sleep 0.1
done
[[ -n "$ready" ]] || skip "the accessibility bus did not start: $(cat "$run/launcher.log" "$run/registry.log")"

"$dump" "$source" >"$run/report" || { echo "FAIL: vandrelle-dump $source"; exit 1; }
(cd "$run" && QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    exec "$view" "$source") >"$run/view.out" 2>"$run/view.err" &
track $!

if ! timeout 90 /usr/bin/python3 "$here/screen_reader.py" "$run/report"; then
    echo "--- vandrelle-view's stderr:"
    cat "$run/view.err"
    exit 1
fi
