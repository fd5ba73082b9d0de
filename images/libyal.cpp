// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "libyal.h"

#include "beside.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vandrelle::images {

// Adapts the C conventions of the libyal libraries, integer results and error objects, to strings,
// bools and LinearDisk. openOnDescriptor makes a handle and opens it, libyalDisk asks for its
// media size and wraps it in a LibyalDisk, whose readAt then serves the reads, and closeAndFree
// ends the handle's life. When a library call fails, takeReason frees the error object and uses
// reasonOf to cut its backtrace down to one line.
std::string reasonOf(std::string_view backtrace) {
    // The libraries count the text's terminating NUL in what they print, and put the
    // system's own message into a line with its NUL: the text ends at the first one.
    backtrace = backtrace.substr(0, backtrace.find('\0'));
    std::string_view line = backtrace.substr(0, backtrace.find('\n'));
    // "libvhdi_file_footer_read_data: unsupported signature."
    const auto colon = line.find(": ");
    // Only a prefix that starts with "lib" and has no space before ": " is cut. "libvhdi_x: bad
    // value." becomes "bad value", while "cannot open: no entry" stays whole.
    if (colon != std::string_view::npos && line.starts_with("lib") &&
        line.substr(0, colon).find(' ') == std::string_view::npos)
        line.remove_prefix(colon + 2);
    while (!line.empty() && (line.back() == '.' || line.back() == ' ' || line.back() == '\r'))
        line.remove_suffix(1);
    return line.empty() ? std::string("no reason given") : std::string(line);
}

// Leaves `error` null, so the same variable can go into the next library call, as closeAndFree
// does with its one.
std::string takeReason(Object*& error, const ErrorFunctions& functions) {
    if (error == nullptr)
        return "no reason given";
    std::array<char, 4096> text{};
    const int n = functions.backtraceSprint(error, text.data(), text.size());
    functions.free(&error);
    error = nullptr;
    if (n <= 0)
        return "no reason given";
    // The count is held to the buffer's size, so the view cannot reach past `text`.
    return reasonOf(
        std::string_view(text.data(), std::min(text.size(), static_cast<std::size_t>(n))));
}

bool readOnlyAccess(int (*accessFlags)(), int readFlag, std::string_view library,
                    std::string& error) {
    // An equality, not a bit test: if the read flag is 1 and the library answers 3, the extra bit
    // is refused.
    if (accessFlags() == readFlag)
        return true;
    error = std::string(library) + " offers no read-only access";
    return false;
}

bool openOnDescriptor(Initialize initialize, OpenByName open, int access, int fd, Object*& handle,
                      bool& opened, const ErrorFunctions& errors, std::string& error) {
    Object* failure = nullptr;
    // `opened` is never set to false here, so the caller must start it that way. On failure the
    // handle stays with the caller, for closeAndFree.
    if (initialize(&handle, &failure) != 1) {
        error = takeReason(failure, errors);
        return false;
    }
    if (open(handle, descriptorPath(fd).c_str(), access, &failure) != 1) {
        error = "cannot open it (damaged?): " + takeReason(failure, errors);
        return false;
    }
    opened = true;
    return true;
}

void closeAndFree(Object*& handle, bool opened, int (*close)(Object*, Object**),
                  int (*free)(Object**, Object**), const ErrorFunctions& errors) {
    Object* ignored = nullptr;
    // close reports success as 0, free as 1. A failed close does not keep the handle from being
    // freed.
    if (opened && close(handle, &ignored) != 0)
        (void)takeReason(ignored, errors);
    if (handle && free(&handle, &ignored) != 1)
        (void)takeReason(ignored, errors);
}

ReadStatus LibyalDisk::readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                              std::string& error) {
    // Subtracts instead of adding, since offset plus length could wrap.
    if (offset > size_ || size_ - offset < out.size())
        return ReadStatus::End;
    Object* failure = nullptr;
    const ssize_t got =
        read_(handle_, out.data(), out.size(), static_cast<off64_t>(offset), &failure);
    if (got < 0) {
        error = "cannot read at byte " + std::to_string(offset) +
                " (damaged?): " + takeReason(failure, errors_);
        return ReadStatus::Error;
    }
    // An error object can come back beside a usable count; it is freed here.
    if (failure != nullptr)
        (void)takeReason(failure, errors_);
    if (static_cast<std::size_t>(got) < out.size())
        return ReadStatus::End;
    if (verify_ && !verify_(error))
        return ReadStatus::Error;
    return ReadStatus::Ok;
}

bool utf8Name(Object* target, NameSize sizeOf, Name get, const ErrorFunctions& errors,
              std::string& name, std::string& error) {
    Object* failure = nullptr;
    std::size_t size = 0;
    name.clear();
    const int has = sizeOf(target, &size, &failure);
    // The size counts the terminating NUL, so a size of 1 is an empty name.
    if (has == 0 || (has == 1 && size <= 1))
        return true;
    std::vector<std::uint8_t> bytes(has == 1 ? size : 0);
    if (has != 1 || get(target, bytes.data(), bytes.size(), &failure) != 1) {
        error = takeReason(failure, errors);
        return false;
    }
    // Drops the NUL: 5 bytes give a name of 4.
    name.assign(bytes.begin(), bytes.end() - 1);
    return true;
}

// LibyalDisk does not free `handle` itself, so whatever releases it belongs in `resources`.
std::unique_ptr<LinearDisk> libyalDisk(std::unique_ptr<Resources> resources, Object* handle,
                                       ReadAt read, MediaSize mediaSize,
                                       const ErrorFunctions& errors, std::string& error,
                                       std::function<bool(std::string& error)> verify) {
    std::uint64_t size = 0;
    Object* failure = nullptr;
    if (mediaSize(handle, &size, &failure) != 1) {
        error = takeReason(failure, errors);
        return nullptr;
    }
    return std::make_unique<LibyalDisk>(std::move(resources), handle, size, read, errors,
                                        std::move(verify));
}

} // namespace vandrelle::images
