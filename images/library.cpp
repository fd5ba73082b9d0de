// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "library.h"

#include <dlfcn.h>

namespace vandrelle::images {

// Loads a shared library by its soname and finds its functions by name, turning the loader's
// failures into messages for the user; open() must succeed before any lookup.
bool SharedLibrary::open(const char* soname, std::string_view package, std::string& error) {
    soname_ = soname;
    // RTLD_NOW resolves the library's own function references here, so one that cannot be met
    // fails the load, not a later call.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        error = "cannot load " + (why ? std::string(why) : soname_) +
                ": install the Debian package " + std::string(package);
        return false;
    }
    return true;
}

void* SharedLibrary::lookup(const char* symbol, std::string& error) const {
    ::dlerror();
    void* address = ::dlsym(handle_, symbol);
    if (address == nullptr)
        error =
            soname_ + " has no " + symbol + ": it is not the version this program was built for";
    return address;
}

} // namespace vandrelle::images
