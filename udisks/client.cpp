// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "udisks/client.h"

#include "sectors/disk.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <systemd/sd-bus.h>

namespace vandrelle {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerObject = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManager = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr std::string_view kNotAuthorized = "org.freedesktop.UDisks2.Error.NotAuthorized";

// Looking the device up waits on nobody.
constexpr std::uint64_t kLookupTimeoutUsec = 25'000'000;
// Opening it may wait on a person typing an administrator's password; without
// an agent polkit answers at once, so this bounds only a prompt left open.
constexpr std::uint64_t kOpenTimeoutUsec = 120'000'000;

struct Bus {
    sd_bus* p = nullptr;
    ~Bus() { sd_bus_flush_close_unref(p); }
};
struct Message {
    sd_bus_message* p = nullptr;
    ~Message() { sd_bus_message_unref(p); }
};
struct BusError {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&e); }
};

// What a failed call comes to, in words for the failure line.
std::string callFailure(const sd_bus_error& e, int r) {
    const std::string name = e.name ? e.name : "";
    if (std::string_view(name).starts_with(kNotAuthorized))
        return "UDisks2 refused (" + name + ")";
    if (name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER)
        return "UDisks2 is not running (" + name + ")";
    if (r == -ETIMEDOUT || name == SD_BUS_ERROR_NO_REPLY || name == SD_BUS_ERROR_TIMEOUT)
        return "UDisks2 gave no answer in time (" + (name.empty() ? errnoText(ETIMEDOUT) : name) +
               ")";
    if (name.empty())
        return "UDisks2 could not be asked (" + errnoText(-r) + ")";
    std::string text = "UDisks2 failed (" + name;
    if (e.message && *e.message)
        text += std::string(": ") + e.message;
    return text + ")";
}

std::string protocolFailure(int r) {
    return "UDisks2's answer could not be read (" + errnoText(-r) + ")";
}

// The device's name as UDisks2 knows it: /dev/sda, not a link to it.
std::string canonicalDevice(const std::string& device) {
    std::error_code ec;
    const auto path = std::filesystem::canonical(device, ec);
    return ec ? device : path.string();
}

// The object UDisks2 keeps for `device`, or empty with `reason` set.
std::string resolveDevice(sd_bus* bus, const std::string& device, std::string& reason) {
    Message call;
    Message reply;
    BusError error;
    int r = sd_bus_message_new_method_call(bus, &call.p, kService, kManagerObject, kManager,
                                           "ResolveDevice");
    if (r >= 0)
        r = sd_bus_message_append(call.p, "a{sv}a{sv}", 1, "path", "s", device.c_str(), 0);
    if (r < 0) {
        reason = protocolFailure(r);
        return {};
    }
    r = sd_bus_call(bus, call.p, kLookupTimeoutUsec, &error.e, &reply.p);
    if (r < 0) {
        reason = callFailure(error.e, r);
        return {};
    }
    const char* object = nullptr;
    r = sd_bus_message_enter_container(reply.p, 'a', "o");
    if (r > 0)
        r = sd_bus_message_read(reply.p, "o", &object);
    if (r < 0) {
        reason = protocolFailure(r);
        return {};
    }
    if (r == 0 || object == nullptr) {
        reason = "UDisks2 knows no block device " + device;
        return {};
    }
    return object;
}

// A descriptor of `device` opened by UDisks2, or -1 with `reason` set.
int openDevice(const std::string& device, std::string& reason) {
    // DBUS_SYSTEM_BUS_ADDRESS, when set, names the bus.
    Bus bus;
    int r = sd_bus_open_system(&bus.p);
    if (r < 0) {
        reason = "there is no system bus to ask UDisks2 (" + errnoText(-r) + ")";
        return -1;
    }
    const std::string object = resolveDevice(bus.p, canonicalDevice(device), reason);
    if (object.empty())
        return -1;

    Message call;
    Message reply;
    BusError error;
    r = sd_bus_message_new_method_call(bus.p, &call.p, kService, object.c_str(), kBlock,
                                       "OpenDevice");
    // Lets polkit have the session's agent ask for a password.
    if (r >= 0)
        r = sd_bus_message_set_allow_interactive_authorization(call.p, 1);
    if (r >= 0)
        r = sd_bus_message_append(call.p, "sa{sv}", "r", 0);
    if (r < 0) {
        reason = protocolFailure(r);
        return -1;
    }
    r = sd_bus_call(bus.p, call.p, kOpenTimeoutUsec, &error.e, &reply.p);
    if (r < 0) {
        reason = callFailure(error.e, r);
        return -1;
    }
    int received = -1;
    r = sd_bus_message_read(reply.p, "h", &received);
    if (r <= 0) {
        reason = protocolFailure(r < 0 ? r : -EBADMSG);
        return -1;
    }
    // The message owns the descriptor it carried.
    const int own = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
    if (own < 0) {
        reason = "UDisks2's descriptor could not be kept (" + errnoText(errno) + ")";
        return -1;
    }
    return own;
}

} // namespace

} // namespace vandrelle

extern "C" __attribute__((visibility("default"))) int
vandrelle_udisks_open_device_1(const char* device, char** reason) noexcept {
    *reason = nullptr;
    try {
        std::string why;
        const int fd = vandrelle::openDevice(device, why);
        if (fd < 0)
            *reason = ::strdup(why.c_str());
        return fd;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
