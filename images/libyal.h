// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What libvhdi, libvmdk and libewf share: their error objects, their
// read-at-offset call, and the disk read through one of their handles.

#include "sectors/disk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

namespace vandrelle::images {

// Every libyal handle and error object is an intptr_t behind its typedef.
using Object = intptr_t;

struct ErrorFunctions {
    int (*backtraceSprint)(Object* error, char* text, std::size_t size);
    void (*free)(Object** error);
};

// The innermost reason of a libyal error (the first line of its backtrace,
// without the function name: "mismatch in checksum"), and frees the error.
[[nodiscard]] std::string takeReason(Object*& error, const ErrorFunctions& functions);

// The reason without what libyal puts around it: a function name before it,
// a full stop and the terminating NUL after it.
[[nodiscard]] std::string reasonOf(std::string_view backtrace);

// A UTF-8 name one of the libraries' getters fills (a parent's, an extent's file name),
// or empty when there is none.
using NameSize = int (*)(Object* target, std::size_t* size, Object** error);
using Name = int (*)(Object* target, std::uint8_t* name, std::size_t size, Object** error);
[[nodiscard]] bool utf8Name(Object* target, NameSize sizeOf, Name get, const ErrorFunctions& errors,
                            std::string& name, std::string& error);

// Whether a library's read-only access flags are the read flag and nothing
// more; each library's files are opened with them.
[[nodiscard]] bool readOnlyAccess(int (*accessFlags)(), int readFlag, std::string_view library,
                                  std::string& error);

using Initialize = int (*)(Object** handle, Object** error);
using OpenByName = int (*)(Object* handle, const char* name, int access, Object** error);

// Makes `handle` and opens on it, read-only, the file that `fd` holds (by
// the name that reopens that very file); `opened` says how far it got.
[[nodiscard]] bool openOnDescriptor(Initialize initialize, OpenByName open, int access, int fd,
                                    Object*& handle, bool& opened, const ErrorFunctions& errors,
                                    std::string& error);

// Closes `handle` if it was opened, then frees it: a reader's last act, when
// an error has no one left to go to.
void closeAndFree(Object*& handle, bool opened, int (*close)(Object*, Object**),
                  int (*free)(Object**, Object**), const ErrorFunctions& errors);

// What a reader keeps open for as long as its disk lives: library objects,
// descriptors. Destroyed after the last read.
struct Resources {
    virtual ~Resources() = default;
};

// The read-at-offset call all three libraries have.
using ReadAt = ssize_t (*)(Object* handle, void* buffer, std::size_t size, off64_t offset,
                           Object** error);

using MediaSize = int (*)(Object* handle, std::uint64_t* size, Object** error);

// A disk read through one libyal handle. `verify`, when set, runs after each
// read that filled the buffer and can still call it damaged.
class LibyalDisk final : public LinearDisk {
public:
    LibyalDisk(std::unique_ptr<Resources> resources, Object* handle, std::uint64_t size,
               ReadAt read, ErrorFunctions errors,
               std::function<bool(std::string& error)> verify = {})
        : resources_(std::move(resources)), handle_(handle), size_(size), read_(read),
          errors_(errors), verify_(std::move(verify)) {}

    [[nodiscard]] ReadStatus readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                                    std::string& error) override;
    [[nodiscard]] std::uint64_t size() const override { return size_; }

private:
    std::unique_ptr<Resources> resources_;
    Object* handle_;
    std::uint64_t size_;
    ReadAt read_;
    ErrorFunctions errors_;
    std::function<bool(std::string& error)> verify_;
};

// The disk `handle` reads, as large as the library says it is, keeping
// `resources` for it; or null with the reason in `error`.
[[nodiscard]] std::unique_ptr<LinearDisk>
libyalDisk(std::unique_ptr<Resources> resources, Object* handle, ReadAt read, MediaSize mediaSize,
           const ErrorFunctions& errors, std::string& error,
           std::function<bool(std::string& error)> verify = {});

} // namespace vandrelle::images
