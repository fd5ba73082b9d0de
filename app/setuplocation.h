// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

namespace vandrelle {

// The setup file a program start reads. The current directory keeps the last word:
// whatever stands there under the name sysconf.dat is the file, readable or not. Only
// where the name is missing is vandrelle/sysconf.dat looked for in the user's
// configuration folder ($XDG_CONFIG_HOME, by default ~/.config) and then in each of the
// system's ($XDG_CONFIG_DIRS, by default /etc/xdg), and the first regular file found is
// the one. Found nowhere, it is the bare name, which fails to open as a missing file
// does. Needs the application object.
[[nodiscard]] std::string locateSetupFile();

} // namespace vandrelle
