// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "container.h"

#include "readers.h"

#include <unistd.h>

namespace vandrelle::images {

namespace {

struct ReaderRow {
    Format format;
    Reader open;
    bool byName = false; // its library opens files by name (descriptorNamesWork)
};

// Formats sharing a reader each have their own row, and the reader is told which one was asked
// for: openCompressed picks its decompression filter by it. The first matching row wins, so a
// format needs just one.
constexpr ReaderRow kReaders[] = {
    {Format::Vhd, openVhdi, true},     {Format::Vhdx, openVhdi, true},
    {Format::Vmdk, openVmdk, true},    {Format::Qcow, openQcow},
    {Format::Qcow2, openQcow},         {Format::E01, openEwf, true},
    {Format::Vdi, openVdiChain},       {Format::Bochs, openBochs},
    {Format::RawGz, openCompressed},   {Format::RawXz, openCompressed},
    {Format::RawZst, openCompressed},  {Format::RawBz2, openCompressed},
    {Format::RawLz4, openCompressed},  {Format::RawLz, openCompressed},
    {Format::RawLzma, openCompressed}, {Format::RawZ, openCompressed},
    {Format::RawSplit, openSplit},     {Format::Clonezilla, openClonezilla},
};

} // namespace

bool descriptorNamesWork(std::string& error) {
    // X_OK on a directory asks for the right to look up entries in it, which opening a file by its
    // descriptor's path there takes.
    if (::access("/proc/self/fd", X_OK) == 0)
        return true;
    error = "/proc is not mounted, and its images are read through it";
    return false;
}

std::unique_ptr<LinearDisk> openContainer(Format format, ContainerFile file, std::string& error) {
    for (const ReaderRow& row : kReaders) {
        if (row.format != format)
            continue;
        // Checked before the reader runs, so that a missing /proc is reported as such and not as a
        // library's failure to open the image.
        if (row.byName && !descriptorNamesWork(error))
            return nullptr;
        // The reader gets `file` by reference, and `file` is destroyed on return: a disk that
        // reads on later must have taken over what it needs.
        return row.open(format, file, error);
    }
    error = "not a container read here";
    return nullptr;
}

} // namespace vandrelle::images
