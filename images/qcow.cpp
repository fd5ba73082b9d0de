// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// qcow and qcow2 (versions 2 and 3, zlib-compressed clusters, backing files),
// through libqcow.

#include "beside.h"
#include "library.h"
#include "libyal.h"
#include "readers.h"

#include <libqcow.h>

#include <vector>

namespace vandrelle::images {

namespace {

struct Qcow {
    decltype(&libqcow_get_access_flags_read) accessFlagsRead;
    decltype(&libqcow_file_initialize) initialize;
    decltype(&libqcow_file_free) free;
    decltype(&libqcow_file_open) open;
    decltype(&libqcow_file_close) close;
    decltype(&libqcow_file_read_buffer_at_offset) readAt;
    decltype(&libqcow_file_set_parent_file) setParent;
    decltype(&libqcow_file_get_encryption_method) encryptionMethod;
    decltype(&libqcow_file_get_media_size) mediaSize;
    decltype(&libqcow_file_get_utf8_backing_filename_size) backingNameSize;
    decltype(&libqcow_file_get_utf8_backing_filename) backingName;
    ErrorFunctions errors;
};

const Qcow* qcow(std::string& error) {
    static const LoadedApi<Qcow> loaded =
        loadApi<Qcow>(VANDRELLE_LIBQCOW, "libqcow1", [](const SharedLibrary& l, Qcow& a, auto& e) {
            return l.bind(a.accessFlagsRead, "libqcow_get_access_flags_read", e) &&
                   readOnlyAccess(a.accessFlagsRead, LIBQCOW_ACCESS_FLAG_READ, "libqcow", e) &&
                   l.bind(a.initialize, "libqcow_file_initialize", e) &&
                   l.bind(a.free, "libqcow_file_free", e) &&
                   l.bind(a.open, "libqcow_file_open", e) &&
                   l.bind(a.close, "libqcow_file_close", e) &&
                   l.bind(a.readAt, "libqcow_file_read_buffer_at_offset", e) &&
                   l.bind(a.setParent, "libqcow_file_set_parent_file", e) &&
                   l.bind(a.encryptionMethod, "libqcow_file_get_encryption_method", e) &&
                   l.bind(a.mediaSize, "libqcow_file_get_media_size", e) &&
                   l.bind(a.backingNameSize, "libqcow_file_get_utf8_backing_filename_size", e) &&
                   l.bind(a.backingName, "libqcow_file_get_utf8_backing_filename", e) &&
                   l.bind(a.errors.backtraceSprint, "libqcow_error_backtrace_sprint", e) &&
                   l.bind(a.errors.free, "libqcow_error_free", e);
        });
    return loaded.get(error);
}

constexpr Format kBackingFormats[] = {Format::Qcow2, Format::Qcow};

// The image and its backing files, the image first. Each child reads through
// its parent, so children are closed before their parents.
struct QcowChain final : Resources {
    struct Link {
        Link(UniqueFd f, std::string n, std::uint64_t) : fd(std::move(f)), name(std::move(n)) {}
        UniqueFd fd;
        std::string name; // inside the folder; empty for the SOURCE
        Object* file = nullptr;
        bool opened = false;
    };
    const Qcow& api;
    std::vector<Link> links;

    explicit QcowChain(const Qcow& a) : api(a) {}
    ~QcowChain() override {
        for (Link& link : links)
            closeAndFree(link.file, link.opened, api.close, api.free, api.errors);
    }
};

// Opens the last link; `backing` gets the name of its backing file, if any.
bool openLink(const Qcow& api, QcowChain::Link& link, std::string& backing, std::string& error) {
    if (!openOnDescriptor(api.initialize, api.open, api.accessFlagsRead(), link.fd.get(), link.file,
                          link.opened, api.errors, error))
        return false;
    Object* failure = nullptr;
    std::uint32_t encryption = 0;
    if (api.encryptionMethod(link.file, &encryption, &failure) != 1) {
        error = takeReason(failure, api.errors);
        return false;
    }
    if (encryption != LIBQCOW_ENCRYPTION_METHOD_NONE) {
        error = "it is encrypted; encrypted images are not read";
        return false;
    }
    return utf8Name(link.file, api.backingNameSize, api.backingName, api.errors, backing, error);
}

} // namespace

std::unique_ptr<LinearDisk> openQcow(Format, ContainerFile& source, std::string& error) {
    const Qcow* api = qcow(error);
    if (api == nullptr)
        return nullptr;
    auto chain = std::make_unique<QcowChain>(*api);
    const auto openOne = [api](QcowChain::Link& link, std::string& backing, std::string& why) {
        return openLink(*api, link, backing, why);
    };
    if (!followChain(chain->links, source, "backing file", kBackingFormats, openOne, error))
        return nullptr;
    Object* failure = nullptr;
    for (std::size_t i = chain->links.size() - 1; i-- > 0;) {
        if (api->setParent(chain->links[i].file, chain->links[i + 1].file, &failure) != 1) {
            error = takeReason(failure, api->errors);
            return nullptr;
        }
    }
    Object* top = chain->links.front().file;
    return libyalDisk(std::move(chain), top, api->readAt, api->mediaSize, api->errors, error);
}

} // namespace vandrelle::images
