// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Which display the windows open on, chosen before QApplication exists, and what
// keeps them at their designed size once they are there.
//
// The windows are drawn in fixed 1x pixels, cannot be resized and open centred on
// the screen. X11 lets a client ask for all three (a fixed size by equal minimum and
// maximum size hints, a position by its own request), and every Wayland desktop runs
// an X server beside it (XWayland) for such clients. Native Wayland lets a client ask
// for neither a position nor, with Qt's own title bar, a window the compositor will
// never maximise. So: QT_QPA_PLATFORM set by the user always stands; otherwise X11
// where DISPLAY opens, native Wayland where only a Wayland display does.

#include <functional>
#include <string>

class QString;
class QWidget;
struct xcb_connection_t;

namespace vandrelle {

// What the environment names; an empty string for a variable that is unset or empty.
struct DisplayEnvironment {
    std::string qpaPlatform; // QT_QPA_PLATFORM
    std::string x11;         // DISPLAY
    std::string wayland;     // WAYLAND_DISPLAY
};

// What can be tried, each asked only when the rule needs it.
struct DisplayProbes {
    std::function<bool()> x11Opens;      // a connection to DISPLAY succeeds
    std::function<bool()> waylandOpens;  // a connection to WAYLAND_DISPLAY succeeds
    std::function<bool()> waylandPlugin; // Qt's Wayland platform plugin is installed
};

struct DisplayChoice {
    std::string platform; // for QT_QPA_PLATFORM; empty: leave the user's as it is
    std::string failure;  // why no display can be opened, naming what was tried
};

[[nodiscard]] DisplayChoice chooseDisplay(const DisplayEnvironment& environment,
                                          const DisplayProbes& probes);

// The connection the X11 probe opened, kept until Qt has its own: were it the
// server's only client, closing it would make the server reset, and Qt's connection
// wait for that. Closed on release() or when the object goes.
class X11ProbeConnection {
public:
    X11ProbeConnection() = default;
    ~X11ProbeConnection() { release(); }
    X11ProbeConnection(const X11ProbeConnection&) = delete;
    X11ProbeConnection& operator=(const X11ProbeConnection&) = delete;

    // Keeps `connection`, closing the one kept before.
    void hold(xcb_connection_t* connection);
    void release();

private:
    xcb_connection_t* connection_ = nullptr;
};

// The environment of this process, and probes that really connect; the X11 probe's
// connection, when it opens, is kept in `held`.
[[nodiscard]] DisplayEnvironment currentDisplayEnvironment();
[[nodiscard]] DisplayProbes systemDisplayProbes(X11ProbeConnection& held);

// Before QApplication: sets the platform for this process, or prints
// "PROGRAM: cannot open a display: ..." on stderr and returns false. A connection it
// opened to try X11 stays in `held`, to be released once Qt is connected.
[[nodiscard]] bool selectDisplay(const char* program, X11ProbeConnection& held);

// Keeps a window whose minimum and maximum sizes are equal at that size where the
// window system would change it: a window manager that ignores the size hints gets
// the size asked back, and a maximise request on Wayland (Qt's own title bar offers
// one whatever the window's flags) is granted, so that the compositor sees its
// configured size obeyed, and at once undone.
void holdFixedSize(QWidget& window);

// Names the program's desktop entry (its file name without ".desktop") to the desktop,
// which shows the entry's name and icon for the windows and ties them to its launcher.
// On Wayland the windows carry it as their app id. On X11 a desktop goes by WM_CLASS,
// which Qt makes of the program's file name and the application's name
// ("vandrelle-view", "Vandrelle"): GNOME tries the first against each entry's
// StartupWMClass, then the second; KDE goes by the class alone, which both programs
// share, unless the window names its entry in _KDE_NET_WM_DESKTOP_FILE, as KDE's own
// integration of Qt programs has them do. So each X window names it there too.
void nameDesktopEntry(const QString& entry);

// Natively on Wayland, gives the keyboard back to a modal window whenever one of the
// windows it blocks is activated. A compositor gives the keyboard to the window that was
// clicked, blocked or not, where X11 has Qt pass it on to the modal window; so the modal
// window asks for it (xdg-activation, naming the latest input event, the click, as the
// user's action). A compositor without xdg-activation, or one that refuses, leaves it
// where it is. Elsewhere nothing is done.
void relayKeyboardToModal();

} // namespace vandrelle
