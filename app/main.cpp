// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle: the machine's own record, read from BIOS drive 80h, in the main window.

#include "app/cli.h"
#include "app/display.h"
#include "app/forms.h"
#include "sectors/drive80.h"
#include "sectors/readreport.h"
#include "udisks/udisks.h"

#include <string>
#include <vector>

using namespace vandrelle;

namespace {

constexpr const char* kProgram = "vandrelle";

constexpr const char* kUsage =
    "Usage: vandrelle\n"
    "Shows the configuration record that the PC maker kept in the hidden sectors 62 and 63\n"
    "of BIOS drive 80h, in a window. It takes no arguments. The setup file sysconf.dat is\n"
    "looked for in the current directory, then in ~/.config/vandrelle and /etc/xdg/vandrelle\n"
    "(see vandrelle(1)).\n"
    "\n"
    "  -h, --help      display this help and exit\n"
    "      --version   output version information and exit\n";

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const cli::Arguments parsed = cli::parse(args, 0);
    if (const auto status = cli::answer(parsed, kProgram, kUsage))
        return *status;
    X11ProbeConnection probe;
    if (!selectDisplay(kProgram, probe))
        return 1;

    // VANDRELLE_APP_ID, the name of the program's desktop entry, comes from the build.
    int qtArgc = argc > 0 ? 1 : 0;
    const auto app = startApplication(qtArgc, argv, VANDRELLE_APP_ID, probe);

    // A disk this user may not open is asked of UDisks2; the window stays
    // quiet either way, and stderr says why a disk could not be read.
    return vandrelle::runForms(vandrelle::reportingReads(
        kProgram, vandrelle::biosDrive80(vandrelle::openDeviceViaUDisks)));
}
