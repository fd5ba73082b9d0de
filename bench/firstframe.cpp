// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// firstframe PROGRAM [ARGS...]: starts PROGRAM on the X display in $DISPLAY and prints
// three numbers: the microseconds from just before its exec to its first painted window,
// its peak resident memory in KiB half a second later, and the processor time in
// microseconds its threads had used by the first frame. Then it ends the program.
//
// Nothing is put into the program: the display is watched from outside. A window counts
// as painted once a line across it and one down it show three colours; before that it
// shows the root window's plain black (start the server with -br) through its own
// background. Meant for a display of its own with no window manager, where the first
// window mapped on the root is the program's.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "firstframe: %s\n", what);
    std::exit(1);
}

long peakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

using Reply = std::unique_ptr<void, decltype(&std::free)>;

xcb_get_geometry_reply_t* geometryOf(xcb_connection_t* x, xcb_window_t window, Reply& keep) {
    keep.reset(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
    return static_cast<xcb_get_geometry_reply_t*>(keep.get());
}

// Adds the colours of one line of the window, `width` x `height` pixels from (x, y).
void addColours(xcb_connection_t* x, xcb_window_t window, int left, int top, int width, int height,
                std::set<std::uint32_t>& colours) {
    const Reply keep(xcb_get_image_reply(x,
                                         xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                       static_cast<std::int16_t>(left),
                                                       static_cast<std::int16_t>(top),
                                                       static_cast<std::uint16_t>(width),
                                                       static_cast<std::uint16_t>(height), ~0U),
                                         nullptr),
                     &std::free);
    const auto* image = static_cast<xcb_get_image_reply_t*>(keep.get());
    if (!image || image->depth < 24) {
        return;
    }
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(
        xcb_get_image_data(const_cast<xcb_get_image_reply_t*>(image)));
    const auto count = static_cast<std::size_t>(
                           xcb_get_image_data_length(const_cast<xcb_get_image_reply_t*>(image))) /
                       4;
    for (std::size_t i = 0; i < count; ++i) {
        colours.insert(pixels[i] & 0xffffff);
    }
}

// The processor time all threads of `pid` have had so far, from the scheduler's own count.
long long processorMicroseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream stat(task.path() / "schedstat");
        long long nanoseconds = 0;
        stat >> nanoseconds;
        total += nanoseconds;
    }
    return total / 1000;
}

// Whether the window shows a painted frame yet: a line across it and one down it, each
// at a third of the way, together show three colours or more.
bool isPainted(xcb_connection_t* x, xcb_window_t window) {
    Reply keep(nullptr, &std::free);
    const xcb_get_geometry_reply_t* geometry = geometryOf(x, window, keep);
    if (!geometry || geometry->width < 3 || geometry->height < 3) {
        return false;
    }
    std::set<std::uint32_t> colours;
    addColours(x, window, 0, geometry->height / 3, geometry->width, 1, colours);
    addColours(x, window, geometry->width / 3, 0, 1, geometry->height, colours);
    return colours.size() >= 3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fail("usage: firstframe PROGRAM [ARGS...]");
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        fail("cannot reach the X display in $DISPLAY");
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        fail("cannot fork");
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }

    const Clock::time_point deadline = start + std::chrono::seconds(20);
    xcb_window_t window = XCB_NONE;
    while (window == XCB_NONE && Clock::now() < deadline) {
        pollfd wait{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&wait, 1, 100);
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                Reply keep(nullptr, &std::free);
                const xcb_get_geometry_reply_t* geometry = geometryOf(x, map->window, keep);
                // Toolkits map helper windows of a pixel or two; the program's window is
                // the first real one.
                if (map->event == root && !map->override_redirect && window == XCB_NONE &&
                    geometry && geometry->width >= 100 && geometry->height >= 100) {
                    window = map->window;
                }
            }
            std::free(event);
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            fail("the program ended before it showed a window");
        }
    }
    bool painted = false;
    while (window != XCB_NONE && !(painted = isPainted(x, window)) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const Clock::time_point shown = Clock::now();
    const long long processor = painted ? processorMicroseconds(pid) : 0;
    if (!painted) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        fail("no painted window within 20 seconds");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long peak = peakResidentKiB(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(x);
    std::printf("%lld %ld %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(shown - start).count()),
                peak, processor);
    return 0;
}
