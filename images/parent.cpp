// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "parent.h"

#include "bochs.h"
#include "qcow.h"
#include "readers.h"
#include "vdiparent.h"

namespace vandrelle::images {

namespace {

// What qemu can put under a child and Vandrelle reads. E01 and compressed
// raw images cannot be parents: qemu reads neither.
constexpr Format kParentFormats[] = {Format::Raw, Format::Qcow2, Format::Qcow, Format::Vmdk,
                                     Format::Vhd, Format::Vhdx,  Format::Vdi,  Format::Bochs};

// Takes the descriptor out of `image`, so it can be called only once for each ParentImage; the
// name and format stay usable.
std::unique_ptr<LinearDisk> readAs(ParentImage& image, Lineage& lineage, std::string& error) {
    // The descriptor moves when this is called, not when it is defined, so the cases that do not
    // call it still find it in `image`.
    auto file = [&image] {
        return std::make_unique<FdDisk>(std::move(image.file.fd), image.file.size);
    };
    switch (image.format) {
    case Format::Raw:
        return file();
    case Format::Qcow:
    case Format::Qcow2:
        return openQcowImage(file(), image.name, lineage, error);
    case Format::Vdi:
        return openVdiImage(file(), image.name, lineage, error);
    case Format::Bochs:
        return openBochsImage(file(), image.name, lineage, error);
    case Format::Vhd:
    case Format::Vhdx:
        // The library behind this reader opens files by name, so names that stand for descriptors
        // have to work first.
        if (!descriptorNamesWork(error))
            return nullptr;
        return openVhdImage(image.format, std::move(image.file.fd), image.file.size, image.name,
                            lineage, error);
    case Format::Vmdk: {
        if (!descriptorNamesWork(error))
            return nullptr;
        // A VMDK's extents and parents are named relative to it.
        UniqueFd folder = openFolderBeside(lineage.folder(), image.name, error);
        if (!folder)
            return nullptr;
        ContainerFile container{
            std::move(image.file.fd), image.file.size, std::move(folder), image.name, {}};
        return openVmdk(image.format, container, error);
    }
    // Each format in kParentFormats has a case above. One added there needs a case here too, or it
    // ends in this error.
    default:
        error = "it cannot be read as a parent";
        return nullptr;
    }
}

} // namespace

std::unique_ptr<LinearDisk> openParentDisk(Lineage& lineage, const ParentRequest& request,
                                           std::string& error) {
    ParentImage image;
    if (!openParent(lineage.folder(), request.child, request.name, request.role, kParentFormats,
                    lineage.guard(), image, error))
        return nullptr;
    const std::string what =
        "its " + std::string(request.role) + " '" + std::string(request.name) + "'";
    // Compared only when the child records a format: "raw" recorded over a file whose content is
    // qcow2 stops here, before any reader gets the file.
    if (request.recorded && *request.recorded != image.format) {
        error = what + " is a " + std::string(formatName(image.format)) +
                " image, but the image records it as " + std::string(request.recordedName) +
                " (damaged, or the file was replaced)";
        return nullptr;
    }
    // Kept apart from `error` so that the parent's name can go in front. Down a chain the messages
    // nest: "its backing file 'a': its backing file 'b': its header is cut short".
    std::string why;
    auto disk = readAs(image, lineage, why);
    if (!disk)
        error = what + ": " + why;
    return disk;
}

} // namespace vandrelle::images
