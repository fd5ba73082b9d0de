// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// vandrelle-view SOURCE: the main window with a disk image or a two-sector dump
// standing for BIOS drive 80h.

#include "app/cli.h"
#include "app/display.h"
#include "app/forms.h"
#include "app/opening.h"
#include "images/container.h"
#include "sectors/readreport.h"
#include "sectors/source.h"
#include "udisks/udisks.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace vandrelle;

namespace {

// Opens the one SOURCE named on the command line and gives it to the main window as the disk it
// reads. The command line is settled first, then the display is chosen and the application object
// made, and only then is the source opened, since a slow opening shows a dialog. One sector is
// read as a test before the window is built, so a source that fails there ends in a message. The
// exit status is 2 for a missing SOURCE and 1 for no display, a cancelled opening or an unreadable
// source.
constexpr const char* kProgram = "vandrelle-view";

// A step that takes longer shows its progress dialog.
constexpr std::chrono::milliseconds kProgressAfter{500};

constexpr const char* kUsage =
    "Usage: vandrelle-view [--format=NAME] SOURCE\n"
    "Shows the main window with SOURCE standing for BIOS drive 80h: a two-sector dump\n"
    "(exactly 1024 bytes: sector 62, then 63), a raw disk image, a block device, or a\n"
    "disk image in a container told by its content: VHD, VHDX, VMDK, qcow2 (and qcow),\n"
    "VDI, EnCase E01, Bochs, or a raw image compressed with gzip, xz, zstd, bzip2, lz4,\n"
    "lzip, lzma or compress; the first part of a raw image in parts (disk.001,\n"
    "disk.img.aa, split's xaa or x00), or a Clonezilla image folder saved with\n"
    "ocs-sr -j2 (FOLDER//DISK for one of its disks). In a zip, 7z, tar (plain or\n"
    "compressed) or RAR archive the first disk image is shown; ARCHIVE//ENTRY names\n"
    "another. A format that is known and not read (QED, Parallels, LUKS, lzop, cpio,\n"
    "ar, a file system) is refused by name.\n"
    "\n"
    "      --format=NAME   read SOURCE as NAME, not told by its content (raw and dump\n"
    "                        read a file alone, never as a split image's part): raw,\n"
    "                        dump, vhd, vhdx, vmdk, qcow, qcow2, vdi, e01, bochs,\n"
    "                        raw+gz, raw+xz, raw+zst, raw+bz2, raw+lz4, raw+lz,\n"
    "                        raw+lzma, raw+Z, raw+split\n"
    "  -h, --help          display this help and exit\n"
    "      --version       output version information and exit\n";

} // namespace

int main(int argc, char** argv) {
    // Leaves out the program name. With an argc of 0 both ends are argv itself and the list is
    // empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const cli::Arguments parsed = cli::parse(args, 1, true);
    // A status here ends the run before a display is looked for, so whatever the command line
    // alone can answer works without one.
    if (const auto status = cli::answer(parsed, kProgram, kUsage))
        return *status;
    // Must stay ahead of front(), which is undefined on an empty list.
    if (parsed.operands.empty()) {
        std::fputs(cli::usageError(kProgram, "missing SOURCE").c_str(), stderr);
        return 2;
    }
    const std::string& path = parsed.operands.front();
    X11ProbeConnection probe;
    if (!selectDisplay(kProgram, probe))
        return 1;

    // VANDRELLE_VIEW_ID, the name of the program's desktop entry, comes from the build.
    int qtArgc = argc > 0 ? 1 : 0;
    // qtArgc is 1 at most, so the application gets the program name alone and never sees --format
    // or SOURCE.
    const auto app = startApplication(qtArgc, argv, VANDRELLE_VIEW_ID, probe);

    // A source that cannot be read at all is said so, rather than shown as an
    // empty record.
    auto options = vandrelle::images::sourceOptions(parsed.format);
    options.deviceOpener = vandrelle::openDeviceViaUDisks;
    vandrelle::OpenedSource opened = vandrelle::openForView(path, options, kProgressAfter);
    // Tested before the disk, so that a cancelled opening gets its own message and not the one for
    // an unreadable source.
    if (opened.cancelled) {
        std::fputs(cli::sourceError(kProgram, path, "cancelled: nothing is shown").c_str(), stderr);
        return 1;
    }
    // A reference: the reset and the move below act on opened.disk itself.
    auto& disk = opened.disk;
    std::string error = opened.error;
    if (disk) {
        // Within this block the name means a sector buffer and hides the display connection
        // declared above.
        vandrelle::SectorBuffer probe{};
        if (!vandrelle::ReadSector(*disk, vandrelle::kFirstHiddenSector, probe)) {
            // The text is fetched before the reset, after which there is no disk left to ask.
            error = disk->error();
            disk.reset();
        }
    }
    // Two failures meet here: a source that did not open, with the error from opening, and one
    // whose test read failed, with the disk's own.
    if (!disk) {
        reportUnreadableSource(kProgram, opened.subject, error);
        return 1;
    }
    std::fputs(vandrelle::whichImageLine(kProgram, opened).c_str(), stderr);
    if (!opened.laterError.empty())
        std::fputs(cli::sourceError(kProgram, opened.archive, opened.laterError).c_str(), stderr);

    // Ownership passes on here, so opened.disk must not be used afterwards.
    return vandrelle::runForms(vandrelle::reportingReads(kProgram, std::move(disk)));
}
