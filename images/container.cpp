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
};

constexpr ReaderRow kReaders[] = {
    {Format::Vhd, openVhdi},          {Format::Vhdx, openVhdi},
    {Format::Vmdk, openVmdk},         {Format::Qcow, openQcow},
    {Format::Qcow2, openQcow},        {Format::E01, openEwf},
    {Format::RawGz, openCompressed},  {Format::RawXz, openCompressed},
    {Format::RawZst, openCompressed}, {Format::RawBz2, openCompressed},
    {Format::RawSplit, openSplit},    {Format::Clonezilla, openClonezilla},
};

} // namespace

std::unique_ptr<LinearDisk> openContainer(Format format, ContainerFile file, std::string& error) {
    // libvhdi, libvmdk, libqcow and libewf open files by name, and are handed
    // the /proc/self/fd name of each descriptor we opened.
    if (!isCompressed(format) && ::access("/proc/self/fd", X_OK) != 0) {
        error = "/proc is not mounted, and its images are read through it";
        return nullptr;
    }
    for (const ReaderRow& row : kReaders) {
        if (row.format == format)
            return row.open(format, file, error);
    }
    error = "not a container read here";
    return nullptr;
}

} // namespace vandrelle::images
