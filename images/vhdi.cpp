// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// VHD (fixed and dynamic) and VHDX, through libvhdi.

#include "library.h"
#include "libyal.h"
#include "readers.h"

#include <libvhdi.h>

namespace vandrelle::images {

namespace {

struct Vhdi {
    decltype(&libvhdi_get_access_flags_read) accessFlagsRead;
    decltype(&libvhdi_file_initialize) initialize;
    decltype(&libvhdi_file_free) free;
    decltype(&libvhdi_file_open) open;
    decltype(&libvhdi_file_close) close;
    decltype(&libvhdi_file_read_buffer_at_offset) readAt;
    decltype(&libvhdi_file_get_disk_type) diskType;
    decltype(&libvhdi_file_get_media_size) mediaSize;
    ErrorFunctions errors;
};

const Vhdi* vhdi(std::string& error) {
    static const LoadedApi<Vhdi> loaded =
        loadApi<Vhdi>(VANDRELLE_LIBVHDI, "libvhdi1", [](const SharedLibrary& l, Vhdi& a, auto& e) {
            return l.bind(a.accessFlagsRead, "libvhdi_get_access_flags_read", e) &&
                   readOnlyAccess(a.accessFlagsRead, LIBVHDI_ACCESS_FLAG_READ, "libvhdi", e) &&
                   l.bind(a.initialize, "libvhdi_file_initialize", e) &&
                   l.bind(a.free, "libvhdi_file_free", e) &&
                   l.bind(a.open, "libvhdi_file_open", e) &&
                   l.bind(a.close, "libvhdi_file_close", e) &&
                   l.bind(a.readAt, "libvhdi_file_read_buffer_at_offset", e) &&
                   l.bind(a.diskType, "libvhdi_file_get_disk_type", e) &&
                   l.bind(a.mediaSize, "libvhdi_file_get_media_size", e) &&
                   l.bind(a.errors.backtraceSprint, "libvhdi_error_backtrace_sprint", e) &&
                   l.bind(a.errors.free, "libvhdi_error_free", e);
        });
    return loaded.get(error);
}

struct VhdiFile final : Resources {
    const Vhdi& api;
    UniqueFd fd;
    Object* file = nullptr;
    bool opened = false;

    VhdiFile(const Vhdi& a, UniqueFd f) : api(a), fd(std::move(f)) {}
    ~VhdiFile() override { closeAndFree(file, opened, api.close, api.free, api.errors); }
};

} // namespace

std::unique_ptr<LinearDisk> openVhdi(Format, ContainerFile& source, std::string& error) {
    const Vhdi* api = vhdi(error);
    if (api == nullptr)
        return nullptr;
    auto vhd = std::make_unique<VhdiFile>(*api, std::move(source.fd));
    if (!openOnDescriptor(api->initialize, api->open, api->accessFlagsRead(), vhd->fd.get(),
                          vhd->file, vhd->opened, api->errors, error))
        return nullptr;
    Object* failure = nullptr;
    std::uint32_t diskType = 0;
    if (api->diskType(vhd->file, &diskType, &failure) != 1) {
        error = takeReason(failure, api->errors);
        return nullptr;
    }
    // A parent would be another image opened beside it; qemu-img cannot make
    // such a pair to test with, so they are refused rather than read untested.
    if (diskType == LIBVHDI_DISK_TYPE_DIFFERENTIAL) {
        error = "it is a differencing image, which records only the changes to a parent disk; "
                "these are not read: convert the chain into one image with the tool that made it";
        return nullptr;
    }
    Object* file = vhd->file;
    return libyalDisk(std::move(vhd), file, api->readAt, api->mediaSize, api->errors, error);
}

} // namespace vandrelle::images
