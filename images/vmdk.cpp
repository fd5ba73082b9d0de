// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// VMDK: monolithic and split sparse extents, stream-optimised, flat extents,
// and a child over its parent, through libvmdk. The extents are handed to it
// as a pool of files we opened, so it opens nothing by a name of its own.

#include "beside.h"
#include "library.h"
#include "libyal.h"
#include "readers.h"

#include <libbfio.h>
#include <libvmdk.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vandrelle::images {

namespace {

// The functions this reader calls: each its member, then its name in the library.
// The libbfio ones make libvmdk's extent pool, from the libbfio libvmdk is linked with.
#define VANDRELLE_VMDK_FUNCTIONS(F)                                                                \
    F(accessFlagsRead, libvmdk_get_access_flags_read)                                              \
    F(initialize, libvmdk_handle_initialize)                                                       \
    F(free, libvmdk_handle_free)                                                                   \
    F(open, libvmdk_handle_open)                                                                   \
    F(openExtents, libvmdk_handle_open_extent_data_files_file_io_pool)                             \
    F(close, libvmdk_handle_close)                                                                 \
    F(readAt, libvmdk_handle_read_buffer_at_offset)                                                \
    F(setParent, libvmdk_handle_set_parent_handle)                                                 \
    F(mediaSize, libvmdk_handle_get_media_size)                                                    \
    F(contentId, libvmdk_handle_get_content_identifier)                                            \
    F(parentContentId, libvmdk_handle_get_parent_content_identifier)                               \
    F(parentNameSize, libvmdk_handle_get_utf8_parent_filename_size)                                \
    F(parentName, libvmdk_handle_get_utf8_parent_filename)                                         \
    F(extents, libvmdk_handle_get_number_of_extents)                                               \
    F(extent, libvmdk_handle_get_extent_descriptor)                                                \
    F(freeExtent, libvmdk_extent_descriptor_free)                                                  \
    F(extentType, libvmdk_extent_descriptor_get_type)                                              \
    F(extentNameSize, libvmdk_extent_descriptor_get_utf8_filename_size)                            \
    F(extentName, libvmdk_extent_descriptor_get_utf8_filename)                                     \
    F(errorBacktrace, libvmdk_error_backtrace_sprint)                                              \
    F(errorFree, libvmdk_error_free)                                                               \
    F(poolInitialize, libbfio_pool_initialize)                                                     \
    F(poolFree, libbfio_pool_free)                                                                 \
    F(poolAppend, libbfio_pool_append_handle)                                                      \
    F(fileInitialize, libbfio_file_initialize)                                                     \
    F(fileSetName, libbfio_file_set_name)                                                          \
    F(handleFree, libbfio_handle_free)                                                             \
    F(bfioErrorBacktrace, libbfio_error_backtrace_sprint)                                          \
    F(bfioErrorFree, libbfio_error_free)

struct Vmdk {
    VANDRELLE_LIBRARY_FUNCTIONS(VANDRELLE_VMDK_FUNCTIONS)
    [[nodiscard]] ErrorFunctions errors() const { return {errorBacktrace, errorFree}; }
    [[nodiscard]] ErrorFunctions bfioErrors() const { return {bfioErrorBacktrace, bfioErrorFree}; }
};

const Vmdk* vmdk(std::string& error) {
    static const LoadedApi<Vmdk> loaded =
        loadApi<Vmdk>(VANDRELLE_LIBVMDK, "libvmdk1", [](const SharedLibrary& l, Vmdk& a, auto& e) {
            return a.bind(l, e) &&
                   readOnlyAccess(a.accessFlagsRead, LIBVMDK_ACCESS_FLAG_READ, "libvmdk", e);
        });
    return loaded.get(error);
}

constexpr Format kParentFormats[] = {Format::Vmdk};

// At most this many extents are open at once; libvmdk reopens the others
// through their descriptors' names when it needs them.
constexpr int kOpenExtents = 16;

// The image and its parents, the image first; each with the files of its
// extents. Children are closed before the parents they read through.
struct VmdkChain final : Resources {
    struct Link {
        Link(UniqueFd f, std::string n, std::uint64_t s)
            : fd(std::move(f)), name(std::move(n)), size(s) {}
        UniqueFd fd;      // the descriptor, or the sparse extent holding it
        std::string name; // inside the folder; empty for the SOURCE
        std::uint64_t size;
        std::vector<UniqueFd> extents;
        Object* handle = nullptr;
        Object* pool = nullptr;
        bool opened = false;
    };
    const Vmdk& api;
    std::vector<Link> links;

    explicit VmdkChain(const Vmdk& a) : api(a) {}
    ~VmdkChain() override {
        for (Link& link : links) {
            closeAndFree(link.handle, link.opened, api.close, api.free, api.errors());
            Object* ignored = nullptr;
            if (link.pool && api.poolFree(&link.pool, &ignored) != 1)
                (void)takeReason(ignored, api.bfioErrors());
        }
    }
};

// Adds the file open on `fd` to the pool, under the name that reopens it.
bool addToPool(const Vmdk& api, Object* pool, int fd, std::string& error) {
    Object* failure = nullptr;
    Object* file = nullptr;
    const std::string name = descriptorPath(fd);
    int entry = 0;
    if (api.fileInitialize(&file, &failure) == 1 &&
        api.fileSetName(file, name.c_str(), name.size(), &failure) == 1 &&
        api.poolAppend(pool, &entry, file, LIBBFIO_OPEN_READ, &failure) == 1)
        return true;
    error = takeReason(failure, api.bfioErrors());
    if (file && api.handleFree(&file, &failure) != 1)
        (void)takeReason(failure, api.bfioErrors());
    return false;
}

// The extent files of `link`, into its pool, each named relative to the
// link's own name. A sparse file with its descriptor inside is its own extent,
// whatever name the descriptor gives it: images are renamed.
bool openExtents(const Vmdk& api, VmdkChain::Link& link, int folder, bool selfContained,
                 std::string& error) {
    Object* failure = nullptr;
    int count = 0;
    if (api.extents(link.handle, &count, &failure) != 1) {
        error = takeReason(failure, api.errors());
        return false;
    }
    if (count < 1 || (selfContained && count != 1)) {
        error = "its descriptor lists " + std::to_string(count) + " extents (damaged?)";
        return false;
    }
    if (!roomForDescriptors(static_cast<std::size_t>(count) + kOpenExtents, "extents", error))
        return false;
    if (api.poolInitialize(&link.pool, 0, kOpenExtents, &failure) != 1) {
        error = takeReason(failure, api.bfioErrors());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Object* extent = nullptr;
        if (api.extent(link.handle, i, &extent, &failure) != 1) {
            error = takeReason(failure, api.errors());
            return false;
        }
        int type = 0;
        std::string name;
        const bool described =
            api.extentType(extent, &type, &failure) == 1 &&
            utf8Name(extent, api.extentNameSize, api.extentName, api.errors(), name, error);
        if (failure != nullptr)
            error = takeReason(failure, api.errors());
        if (api.freeExtent(&extent, &failure) != 1)
            (void)takeReason(failure, api.errors());
        if (!described)
            return false;
        if (selfContained) {
            if (!addToPool(api, link.pool, link.fd.get(), error))
                return false;
            continue;
        }
        if (type != LIBVMDK_EXTENT_TYPE_FLAT && type != LIBVMDK_EXTENT_TYPE_SPARSE &&
            type != LIBVMDK_EXTENT_TYPE_VMFS_FLAT && type != LIBVMDK_EXTENT_TYPE_VMFS_SPARSE) {
            error = "its extent '" + name + "' is of a kind that is not read (a device mapping?)";
            return false;
        }
        BesideFile file;
        std::string why;
        if (!openBeside(folder, nameBeside(link.name, name), file, why)) {
            error = "its extent '" + name + "' cannot be opened: " + why;
            return false;
        }
        if (!addToPool(api, link.pool, file.fd.get(), error))
            return false;
        link.extents.push_back(std::move(file.fd));
    }
    if (api.openExtents(link.handle, link.pool, &failure) != 1) {
        error = "cannot open its extents (damaged?): " + takeReason(failure, api.errors());
        return false;
    }
    return true;
}

// A sparse file (KDMV, or the older COWD) holds its own data: it is its one extent.
bool selfContained(int fd) {
    std::array<std::uint8_t, 4> magic{};
    std::string ignored;
    if (readFully(fd, 0, magic, ignored) != ReadStatus::Ok)
        return false;
    const std::string_view m(reinterpret_cast<const char*>(magic.data()), magic.size());
    return m == "KDMV" || m == "COWD";
}

// libvmdk splits a descriptor into lines with some 18 bytes of its own for
// each byte: a descriptor padded with 63 MiB of blank lines takes it to
// 1.1 GB. Real descriptors are a few KiB; the longest VMware writes, for a
// 62 TB disk in 31,744 extents of 2 GB, is about 1.3 MB; and qemu-img and
// VMware give the one inside a sparse extent 20 sectors. Past this bound a
// descriptor is not handed to libvmdk.
constexpr std::uint64_t kMaxDescriptor = 4 * 1024 * 1024;

// Whether the link's descriptor is within the bound: its whole file, or the
// part of a sparse extent (KDMV) its header names, in sectors at byte 36. The
// older sparse extent (COWD) holds no descriptor, and libvmdk reads it only
// as the extent a descriptor names.
bool descriptorFits(const VmdkChain::Link& link, std::string& error) {
    std::array<std::uint8_t, 44> header{};
    std::string ignored;
    if (readFully(link.fd.get(), 0, header, ignored) != ReadStatus::Ok)
        return true; // too short for a sparse header: libvmdk says what is wrong
    std::uint64_t size = link.size;
    if (std::string_view(reinterpret_cast<const char*>(header.data()), 4) == "KDMV") {
        std::uint64_t sectors = 0;
        for (std::size_t i = 0; i < 8; ++i)
            sectors |= std::uint64_t{header[36 + i]} << (8 * i);
        size = sectors > kMaxDescriptor / 512 ? kMaxDescriptor + 1 : sectors * 512;
    } else if (std::string_view(reinterpret_cast<const char*>(header.data()), 4) == "COWD") {
        error = "it is a COWD sparse extent (of VMware 3 and ESX, and Bochs's vmware3 images) "
                "without the descriptor that names it, which is not read: name the .vmdk "
                "descriptor that lists it, or write one for it (createType=\"vmfsSparse\" and "
                "the extent line RW <sectors> VMFSSPARSE \"<its file name>\")";
        return false;
    }
    if (size <= kMaxDescriptor)
        return true;
    error = "its descriptor is larger than 4 MiB, far more than any disk's (damaged?)";
    return false;
}

// Opens the last link: its descriptor, then its extents; `parent` gets the
// name of its parent, if any.
bool openLink(const Vmdk& api, VmdkChain::Link& link, int folder, std::string& parent,
              std::string& error) {
    return descriptorFits(link, error) &&
           openOnDescriptor(api.initialize, api.open, api.accessFlagsRead(), link.fd.get(),
                            link.handle, link.opened, api.errors(), error) &&
           openExtents(api, link, folder, selfContained(link.fd.get()), error) &&
           utf8Name(link.handle, api.parentNameSize, api.parentName, api.errors(), parent, error);
}

// A child records its parent's content id when it is made; a parent written
// since reads differently under it.
bool parentMatches(const Vmdk& api, Object* child, Object* parent, std::string& error) {
    Object* failure = nullptr;
    std::uint32_t expected = 0, found = 0;
    const int has = api.parentContentId(child, &expected, &failure);
    if (has == 1 && api.contentId(parent, &found, &failure) == 1 && expected != found) {
        error = "it has changed since the child image was made (its content id differs)";
        return false;
    }
    if (has < 0 || failure != nullptr) {
        error = takeReason(failure, api.errors());
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<LinearDisk> openVmdk(Format, ContainerFile& source, std::string& error) {
    const Vmdk* api = vmdk(error);
    if (api == nullptr)
        return nullptr;
    auto chain = std::make_unique<VmdkChain>(*api);
    const int folder = source.folder.get();
    const auto openOne = [api, folder](VmdkChain::Link& link, std::string& parent,
                                       std::string& why) {
        return openLink(*api, link, folder, parent, why);
    };
    if (!followChain(chain->links, source, "parent", kParentFormats, openOne, error))
        return nullptr;
    Object* failure = nullptr;
    for (std::size_t i = chain->links.size() - 1; i-- > 0;) {
        Object* child = chain->links[i].handle;
        Object* parent = chain->links[i + 1].handle;
        std::string why;
        if (!parentMatches(*api, child, parent, why)) {
            error = "its parent '" + chain->links[i + 1].name + "': " + why;
            return nullptr;
        }
        if (api->setParent(child, parent, &failure) != 1) {
            error = takeReason(failure, api->errors());
            return nullptr;
        }
    }
    Object* top = chain->links.front().handle;
    return libyalDisk(std::move(chain), top, api->readAt, api->mediaSize, api->errors(), error);
}

} // namespace vandrelle::images
