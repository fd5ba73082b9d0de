// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/sessionbus.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vandrelle {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The socket the user's session bus listens on where systemd runs one per user.
bool userBusSocket() {
    if (!isSet("XDG_RUNTIME_DIR"))
        return false;
    const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
    struct stat st {};
    return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

} // namespace

void forgoSessionBusAutolaunch() {
    if (isSet("DBUS_SESSION_BUS_ADDRESS") || userBusSocket())
        return;
    // An address of no transport the library knows: connecting fails at once.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace vandrelle
