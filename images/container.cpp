#include "container.h"

#include "readers.h"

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
};

} // namespace

std::unique_ptr<LinearDisk> openContainer(Format format, ContainerFile file, std::string& error) {
    for (const ReaderRow& row : kReaders) {
        if (row.format == format)
            return row.open(format, file, error);
    }
    error = "not a container read here";
    return nullptr;
}

} // namespace vandrelle::images
