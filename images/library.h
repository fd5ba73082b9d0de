// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The format libraries, loaded on first use, each into a scope of its own.
//
// libvhdi, libvmdk and libewf each carry a private copy of the same
// helper libraries (libcdata, libfdata, libbfio, libuna, ...) and export it
// under the same names, each at a different version. Linked into one program,
// every one of them would call whichever copy came first: a libewf of 2014
// running libvhdi's data structures of 2021. dlopen with RTLD_LOCAL keeps each
// library's names to itself, so each calls its own copy. It also means a raw
// image or a dump loads none of them.

#include <optional>
#include <string>
#include <string_view>

namespace vandrelle::images {

class SharedLibrary {
public:
    // Loads the library `soname` (e.g. "libvhdi.so.1") from the system's
    // library path, or says in `error` which Debian package provides it.
    // Loaded libraries stay for the run.
    [[nodiscard]] bool open(const char* soname, std::string_view package, std::string& error);

    // Looks up `symbol`, of the type `slot` is declared with.
    template <typename Function>
    [[nodiscard]] bool bind(Function*& slot, const char* symbol, std::string& error) const {
        void* address = lookup(symbol, error);
        slot = reinterpret_cast<Function*>(address);
        return address != nullptr;
    }

private:
    [[nodiscard]] void* lookup(const char* symbol, std::string& error) const;

    void* handle_ = nullptr;
    std::string soname_;
};

// A library's functions, each written once: LIST(F) calls F(member, symbol) for
// each function the program calls, where `symbol` is the library's name for it.
// VANDRELLE_LIBRARY_FUNCTIONS(LIST) declares every member with the type the
// library's header declares its symbol with, so a misspelt symbol is a name the
// header lacks and does not compile, and gives the struct a
// `bind(library, error)` that looks each one up by that same name.
#define VANDRELLE_LIBRARY_MEMBER(member, symbol) decltype(&symbol) member = nullptr;
#define VANDRELLE_LIBRARY_BIND(member, symbol) &&library.bind(member, #symbol, error)
#define VANDRELLE_LIBRARY_FUNCTIONS(LIST)                                                          \
    LIST(VANDRELLE_LIBRARY_MEMBER)                                                                 \
    [[nodiscard]] bool bind(const SharedLibrary& library, std::string& error) {                    \
        return true LIST(VANDRELLE_LIBRARY_BIND);                                                  \
    }

// A library's functions, bound once per run, or why they could not be.
template <typename Api> struct LoadedApi {
    std::optional<Api> api;
    std::string error;

    [[nodiscard]] const Api* get(std::string& why) const {
        if (!api)
            why = error;
        return api ? &*api : nullptr;
    }
};

// Loads `soname` and fills an Api with `bind(library, api, error)`.
template <typename Api, typename Bind>
[[nodiscard]] LoadedApi<Api> loadApi(const char* soname, std::string_view package, Bind bind) {
    LoadedApi<Api> loaded;
    SharedLibrary library;
    Api api{};
    if (library.open(soname, package, loaded.error) && bind(library, api, loaded.error))
        loaded.api = api;
    return loaded;
}

} // namespace vandrelle::images
