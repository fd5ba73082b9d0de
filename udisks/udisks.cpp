// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "udisks.h"

#include "modules/module.h"
#include "udisks/client.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

namespace vandrelle {

namespace {

using OpenEntry = decltype(vandrelle_udisks_open_device_1);

struct Client {
    OpenEntry* open = nullptr;
    std::string failure; // why there is none, for every disk asked
};

// Why the client module cannot be had, in the words of the failure line.
std::string missingClient(const std::string& error) {
    std::string pathError;
    const std::string path = modulePath(UDisksModuleName, pathError);
    struct stat st {};
    const bool absent = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    return (absent ? "the UDisks2 client is not installed ("
                   : "the UDisks2 client cannot be loaded (") +
           error + ")";
}

// Loaded when the first disk is asked of UDisks2, and kept, or its failure kept: a run
// that meets no refused disk never maps libsystemd.
const Client& client() {
    static const Client loaded = [] {
        Client c;
        std::string error;
        if (void* module = loadModule(UDisksModuleName, error))
            c.open = moduleFunction<OpenEntry>(module, UDisksOpenEntry, error);
        if (!c.open)
            c.failure = missingClient(error);
        return c;
    }();
    return loaded;
}

} // namespace

bool openDeviceViaUDisks(const std::string& device, UniqueFd& fd, std::string& reason) {
    const Client& c = client();
    if (!c.open) {
        reason = c.failure;
        return false;
    }
    char* why = nullptr;
    const int received = c.open(device.c_str(), &why);
    if (received < 0) {
        reason = why ? why : "UDisks2 could not be asked (" + errnoText(ENOMEM) + ")";
        std::free(why);
        return false;
    }
    fd.reset(received);
    return true;
}

} // namespace vandrelle
