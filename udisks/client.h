// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The UDisks2 client module: the system-bus client and, through it, libsystemd and
// what that pulls in, loaded the first time a disk this user may not open is asked
// of UDisks2. Its entry point speaks C, so that a program with a C++ run time of its
// own (vandrelle-dump links its own in) never hands the module a C++ object.

namespace vandrelle {

// The module's file name, for loadModule().
inline constexpr char UDisksModuleName[] = "vandrelle-udisks";

// The module's one entry point, by name. The number goes up whenever its contract
// changes, so that a program never drives a module built for another.
inline constexpr char UDisksOpenEntry[] = "vandrelle_udisks_open_device_1";

} // namespace vandrelle

// Asks UDisks2 for a descriptor of the block device `device` opened for reading ("r",
// never more). Returns it (close-on-exec, the caller's to close), or -1 with `*reason`
// set to why in one phrase ("UDisks2 refused (...)"), text from the bus not yet
// escaped, in memory from malloc for the caller to free; null when even that failed.
extern "C" int vandrelle_udisks_open_device_1(const char* device, char** reason) noexcept;
