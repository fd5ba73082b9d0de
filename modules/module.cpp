// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#ifndef VANDRELLE_MODULE_DIR_FROM_PROGRAM
#error "VANDRELLE_MODULE_DIR_FROM_PROGRAM: the module folder as seen from the programs' folder"
#endif
#ifndef VANDRELLE_DATA_DIR_FROM_PROGRAM
#error "VANDRELLE_DATA_DIR_FROM_PROGRAM: the data folder as seen from the programs' folder"
#endif

namespace vandrelle {

namespace {

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// `relative` seen from the folder of the running program.
std::string besideTheProgram(const char* relative, std::string& error) {
    // The kernel's own link to the running program, followed to the file itself, so that
    // a symbolic link to the program finds what is installed beside the real one.
    std::error_code failure;
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", failure);
    if (failure) {
        error = "the program's own path cannot be found: " + failure.message();
        return {};
    }
    return (program.parent_path() / relative).lexically_normal();
}

} // namespace

std::string moduleDirectory(std::string& error) {
    return besideTheProgram(VANDRELLE_MODULE_DIR_FROM_PROGRAM, error);
}

std::string dataDirectory(std::string& error) {
    return besideTheProgram(VANDRELLE_DATA_DIR_FROM_PROGRAM, error);
}

std::string modulePath(std::string_view name, std::string& error) {
    if (!isPlainFileName(name)) {
        // Built front to back: prepending to a temporary (a literal + std::string) has
        // GCC 12 at -O3 warn of an overlapping copy that cannot happen.
        error.assign(1, '"').append(name).append("\" is not a module name");
        return {};
    }
    const std::string folder = moduleDirectory(error);
    if (folder.empty()) {
        return {};
    }
    return folder + "/" + std::string(name) + ".so";
}

void* loadModule(std::string_view name, std::string& error) {
    const std::string path = modulePath(name, error);
    if (path.empty()) {
        return nullptr;
    }
    // An absolute path: the dynamic loader searches nowhere else. Its symbols stay
    // private to it, so that two modules never bind to each other's libraries.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = why ? why : "the module " + path + " cannot be loaded";
    }
    return module;
}

void* moduleSymbol(void* module, const char* symbol, std::string& error) {
    if (!module) {
        error = "no module";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(module, symbol);
    if (!address) {
        const char* why = dlerror();
        error = why ? why : std::string("the module has no ") + symbol;
    }
    return address;
}

} // namespace vandrelle
