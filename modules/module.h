// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Loadable modules: the pieces of the programs that pull in large libraries few runs need
// (the synthesiser and its sound stack). A module is taken only from the one folder that
// belongs to the running program, found from the program's own path; nothing from the
// environment, the current directory or the library search path decides what is loaded.
// A loaded module stays loaded for the rest of the run. The programs' read-only data is
// found the same way.

#include <string>
#include <string_view>

namespace vandrelle {

// The folder modules are loaded from: the installed lib/vandrelle seen from the folder
// of the running program (bin/ in an install, any folder one level down in the build
// tree). Empty, with `error` set, when the program's own path cannot be found.
[[nodiscard]] std::string moduleDirectory(std::string& error);

// The folder of the programs' read-only data: the installed share/vandrelle seen from the
// folder of the running program, as moduleDirectory() is found. Empty, with `error` set,
// when the program's own path cannot be found.
[[nodiscard]] std::string dataDirectory(std::string& error);

// Where the module `name` ("vandrelle-fluidsynth" for vandrelle-fluidsynth.so) lies in
// moduleDirectory(). Empty, with `error` set, for a name that is not a plain file name
// or when the folder cannot be found.
[[nodiscard]] std::string modulePath(std::string_view name, std::string& error);

// Loads the module `name` from moduleDirectory(). A name that is not a plain file name is refused.
// Returns the module's handle, or nullptr with `error` saying why.
[[nodiscard]] void* loadModule(std::string_view name, std::string& error);

// The address of `symbol` in a module loadModule gave, or nullptr with `error` set.
[[nodiscard]] void* moduleSymbol(void* module, const char* symbol, std::string& error);

// A function of a module, by its name and the type it is declared with.
template <typename Function>
[[nodiscard]] Function* moduleFunction(void* module, const char* symbol, std::string& error) {
    return reinterpret_cast<Function*>(moduleSymbol(module, symbol, error));
}

} // namespace vandrelle
