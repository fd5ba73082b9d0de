// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "udisks/client.h"

#include "sectors/disk.h"

#include <cerrno>
#include <chrono>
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

using Usec = std::chrono::microseconds;

// Reaching the bus (the connection, its greeting and Hello) waits on the bus alone,
// and looking the device up on UDisks2 alone: neither waits on a person, so neither
// gets sd-bus's own bounds (90 s for the greeting, 25 s for a call).
constexpr Usec kShortTimeout = std::chrono::seconds(5);
// Starting UDisks2 where it does not run yet waits on the service manager and on
// UDisks2 looking at every disk; dbus-daemon gives up on it after 25 s of its own.
constexpr Usec kStartTimeout = std::chrono::seconds(30);
// Opening it may wait on a person at the desktop's password prompt, which polkit and
// its agent leave open without limit (without an agent polkit answers at once). Half
// an hour lets the person come back to it, and still ends a wait on a UDisks2 that
// hangs.
constexpr Usec kOpenTimeout = std::chrono::minutes(30);

// A positive span as sd-bus takes it.
std::uint64_t busUsec(Usec span) {
    return static_cast<std::uint64_t>(span.count());
}

// A bound as the failure line gives it: "5 s", "30 min".
std::string boundText(Usec bound) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    if (bound % minutes(1) == Usec::zero())
        return std::to_string(std::chrono::duration_cast<minutes>(bound).count()) + " min";
    return std::to_string(std::chrono::duration_cast<seconds>(bound).count()) + " s";
}

struct Bus {
    sd_bus* p = nullptr;
    // Every call waited for its answer, so nothing is left to send; a flush would wait
    // out sd-bus's own 90 s on a bus that never greeted us.
    ~Bus() { sd_bus_close_unref(p); }
};
struct Message {
    sd_bus_message* p = nullptr;
    ~Message() { sd_bus_message_unref(p); }
};
struct BusError {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&e); }
};

// An error's name with its message, as the failure line carries them: UDisks2 says
// in the message why polkit said no ("polkit authority not available" is not a
// refused password), under the same name.
std::string nameAndMessage(const std::string& name, const sd_bus_error& e) {
    if (e.message == nullptr || *e.message == '\0')
        return name;
    return name + ": " + e.message;
}

// What a failed call, given `bound` to answer in, comes to in words for the failure line.
std::string callFailure(const sd_bus_error& e, int r, Usec bound) {
    const std::string name = e.name ? e.name : "";
    if (std::string_view(name).starts_with(kNotAuthorized))
        return "UDisks2 refused (" + nameAndMessage(name, e) + ")";
    if (name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER)
        return "UDisks2 is not running (" + name + ")";
    // sd-bus's own bound, which it reports under this name.
    if (name == SD_BUS_ERROR_TIMEOUT || (name.empty() && r == -ETIMEDOUT))
        return "UDisks2 gave no answer within " + boundText(bound);
    if (name.empty())
        return "UDisks2 could not be asked (" + errnoText(-r) + ")";
    return "UDisks2 failed (" + nameAndMessage(name, e) + ")";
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

// Calls `member`, its arguments appended by `fill`, and waits up to `bound` for
// `reply`; false with `error` and `reason` set when that fails.
template <typename Fill>
bool call(sd_bus* bus, const char* service, const char* object, const char* interface,
          const char* member, Usec bound, Fill fill, Message& reply, BusError& error,
          std::string& reason) {
    Message m;
    int r = sd_bus_message_new_method_call(bus, &m.p, service, object, interface, member);
    if (r >= 0)
        r = fill(m.p);
    if (r < 0) {
        reason = protocolFailure(r);
        return false;
    }
    r = sd_bus_call(bus, m.p, busUsec(bound), &error.e, &reply.p);
    if (r < 0) {
        reason = callFailure(error.e, r, bound);
        return false;
    }
    return true;
}

// UDisks2 running, started by the bus where it was not: the lookup then waits on a
// running UDisks2 alone. False with `reason` set.
bool startUDisks(sd_bus* bus, std::string& reason) {
    Message reply; // started, or running already
    BusError error;
    const auto fill = [](sd_bus_message* m) {
        return sd_bus_message_append(m, "su", kService, 0u);
    };
    if (call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "StartServiceByName", kStartTimeout, fill, reply, error, reason))
        return true;
    // The bus knows no way to start it, but it may run all the same: the lookup will say.
    if (!sd_bus_error_has_name(&error.e, SD_BUS_ERROR_SERVICE_UNKNOWN))
        return false;
    reason.clear();
    return true;
}

// The object UDisks2 keeps for `device`, or empty with `reason` set.
std::string resolveDevice(sd_bus* bus, const std::string& device, std::string& reason) {
    Message reply;
    BusError error;
    const auto fill = [&device](sd_bus_message* m) {
        return sd_bus_message_append(m, "a{sv}a{sv}", 1, "path", "s", device.c_str(), 0);
    };
    if (!call(bus, kService, kManagerObject, kManager, "ResolveDevice", kShortTimeout, fill, reply,
              error, reason))
        return {};
    const char* object = nullptr;
    int r = sd_bus_message_enter_container(reply.p, 'a', "o");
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

// `bus` connected to the system bus and past its Hello, or false with `reason` set.
bool connectSystemBus(Bus& bus, std::string& reason) {
    // DBUS_SYSTEM_BUS_ADDRESS, when set, names the bus.
    int r = sd_bus_open_system(&bus.p);
    if (r < 0) {
        reason = "there is no system bus to ask UDisks2 (" + errnoText(-r) + ")";
        return false;
    }
    const char* address = nullptr;
    if (sd_bus_get_address(bus.p, &address) < 0 || address == nullptr)
        address = "?";
    // sd-bus has begun to connect, and would wait for the greeting and Hello on its
    // own bound: wait on ours here.
    const auto deadline = std::chrono::steady_clock::now() + kShortTimeout;
    for (;;) {
        r = sd_bus_is_ready(bus.p);
        if (r != 0)
            break;
        const auto left = std::chrono::ceil<Usec>(deadline - std::chrono::steady_clock::now());
        if (left <= Usec::zero()) {
            reason = "the system bus did not answer within " + boundText(kShortTimeout) + " (" +
                     address + ")";
            return false;
        }
        r = sd_bus_process(bus.p, nullptr);
        if (r == 0)
            r = sd_bus_wait(bus.p, busUsec(left));
        if (r < 0)
            break;
    }
    if (r < 0) {
        reason = std::string("the system bus refused the connection (") + address + ": " +
                 errnoText(-r) + ")";
        return false;
    }
    return true;
}

// A descriptor of `device` opened by UDisks2, or -1 with `reason` set.
int openDevice(const std::string& device, std::string& reason) {
    Bus bus;
    if (!connectSystemBus(bus, reason))
        return -1;
    if (!startUDisks(bus.p, reason))
        return -1;
    const std::string object = resolveDevice(bus.p, canonicalDevice(device), reason);
    if (object.empty())
        return -1;

    Message reply;
    BusError error;
    const auto fill = [](sd_bus_message* m) {
        // Lets polkit have the session's agent ask for a password.
        int r = sd_bus_message_set_allow_interactive_authorization(m, 1);
        if (r >= 0)
            r = sd_bus_message_append(m, "sa{sv}", "r", 0);
        return r;
    };
    if (!call(bus.p, kService, object.c_str(), kBlock, "OpenDevice", kOpenTimeout, fill, reply,
              error, reason))
        return -1;
    int received = -1;
    const int r = sd_bus_message_read(reply.p, "h", &received);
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
