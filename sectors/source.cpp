#include "source.h"

#include "backends.h"
#include "disk.h"

namespace vandrelle {

std::unique_ptr<DiskBackend> openSource(const std::string& path, std::string& error) {
    OpenedFile file;
    if (!openDiskDevice(path, file, error))
        return nullptr;
    auto disk = std::make_unique<FdDisk>(std::move(file.fd), file.size);
    if (file.blockDevice)
        return std::make_unique<RawDiskBackend>(std::move(disk), path);
    if (file.size == kDumpSize)
        return std::make_unique<TwoSectorDumpBackend>(std::move(disk), path);
    if (file.size >= kMinimumImageSize)
        return std::make_unique<RawDiskBackend>(std::move(disk), path);
    error = std::to_string(file.size) +
            " bytes: too small to hold sector 63 (a disk image needs at least 32256 bytes, "
            "a two-sector dump exactly 1024)";
    return nullptr;
}

} // namespace vandrelle
