// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace vandrelle {

// Qt's accessibility bridge asks the session bus where the accessibility bus is.
// With no session bus named, the D-Bus library would start one for the X display
// (dbus-launch --autolaunch) that goes on running after the program. A session bus
// the desktop runs is used as the library finds it, named in
// DBUS_SESSION_BUS_ADDRESS or as the user's bus socket $XDG_RUNTIME_DIR/bus; with
// neither there, the program uses no session bus and starts none. Called before Qt
// starts, while the program has one thread.
void forgoSessionBusAutolaunch();

} // namespace vandrelle
