// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/display.h"

#include "text/terminaltext.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace vandrelle {

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The name as the user wrote it, made safe for a terminal.
std::string quoted(const std::string& name) {
    std::string out = "'";
    appendTerminalBytes(out, name);
    out += '\'';
    return out;
}

// Where Qt looks for its platform plugins: its own folder and the user's additions.
bool waylandPluginInstalled() {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (QString& folder : folders)
        folder += QStringLiteral("/platforms");
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
        folders.prepend(own);
    return std::any_of(folders.cbegin(), folders.cend(), [](const QString& folder) {
        return QFileInfo::exists(folder + QStringLiteral("/libqwayland-generic.so"));
    });
}

bool isFixedSize(const QWidget& window) {
    return window.minimumSize() == window.maximumSize();
}

// See holdFixedSize.
class FixedSizeGuard : public QObject {
public:
    explicit FixedSizeGuard(QWidget& window) : QObject(&window), window_(&window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            watchRequests();
            break;
        case QEvent::Paint:
            // The compositor takes the request to leave the maximised state only once
            // a frame of that state has reached it: after this paint.
            if (phase_ == Phase::Granting && isMaximised())
                QTimer::singleShot(0, this, &FixedSizeGuard::leaveMaximised);
            break;
        case QEvent::WindowStateChange:
        case QEvent::Resize:
            // The compositor's answer to leaving: the normal state, at the size it
            // had before (Qt chooses it when the compositor leaves it open).
            if (phase_ == Phase::Leaving && event->spontaneous() && !isMaximised())
                restoreMaximum();
            if (phase_ == Phase::Holding)
                askBackWhenChanged();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Holding: the window keeps its size. Granting: a maximise request went out, and
    // the maximum size is lifted until the compositor's maximised size has been
    // shown. Leaving: the request to leave that state went out.
    enum class Phase { Holding, Granting, Leaving };

    [[nodiscard]] bool isMaximised() const {
        return (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
    }

    void watchRequests() {
        QWindow* handle = window_->windowHandle();
        if (handle == nullptr || handle == watched_)
            return;
        watched_ = handle;
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            return;
        // Qt's title bar asks the compositor to maximise whatever the flags say. The
        // compositor then sends the size it chose and ends the connection if the next
        // frame has another, and Qt would hold the window at its maximum size.
        connect(
            handle, &QWindow::windowStateChanged, this,
            [this](Qt::WindowState state) {
                if ((state == Qt::WindowMaximized || state == Qt::WindowFullScreen) &&
                    isFixedSize(*window_) && phase_ == Phase::Holding)
                    grantMaximised();
            },
            Qt::DirectConnection);
    }

    void grantMaximised() {
        phase_ = Phase::Granting;
        watched_->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        // A compositor that refuses says nothing: the window is held again.
        QTimer::singleShot(kAnswerTime, this, [this] {
            if (phase_ == Phase::Granting && !isMaximised())
                restoreMaximum();
        });
    }

    void leaveMaximised() {
        if (phase_ != Phase::Granting || !isMaximised())
            return;
        phase_ = Phase::Leaving;
        window_->setWindowState(Qt::WindowNoState);
    }

    void restoreMaximum() {
        phase_ = Phase::Holding;
        if (watched_ != nullptr)
            watched_->setMaximumSize(window_->maximumSize());
        askBackWhenChanged();
    }

    // A window manager that ignores the size hints has resized the window: ask for
    // the size back, after the event, as the widget takes the new size first.
    void askBackWhenChanged() {
        if (!isFixedSize(*window_) || window_->size() == window_->minimumSize() ||
            (window_->windowState() & Qt::WindowMinimized))
            return;
        QTimer::singleShot(0, window_, [window = window_] {
            if (isFixedSize(*window) && window->size() != window->minimumSize())
                window->resize(window->minimumSize());
        });
    }

    static constexpr int kAnswerTime = 2000; // ms

    QWidget* window_;
    QPointer<QWindow> watched_;
    Phase phase_ = Phase::Holding;
};

// See nameDesktopEntry.
class DesktopEntryProperty : public QObject {
public:
    DesktopEntryProperty(xcb_connection_t* connection, QByteArray entry)
        : QObject(qApp), connection_(connection), entry_(std::move(entry)),
          property_(atom("_KDE_NET_WM_DESKTOP_FILE")), utf8_(atom("UTF8_STRING")) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each X window as soon as it exists, before it is mapped and the desktop
        // looks at it.
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto* window = qobject_cast<QWindow*>(watched);
                window != nullptr && window->isTopLevel() && property_ != XCB_ATOM_NONE)
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE,
                                    static_cast<xcb_window_t>(window->winId()), property_, utf8_, 8,
                                    static_cast<uint32_t>(entry_.size()), entry_.constData());
        }
        return false;
    }

private:
    xcb_atom_t atom(std::string_view name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data()),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_connection_t* connection_;
    QByteArray entry_;
    xcb_atom_t property_;
    xcb_atom_t utf8_;
};

} // namespace

DisplayChoice chooseDisplay(const DisplayEnvironment& environment, const DisplayProbes& probes) {
    if (!environment.qpaPlatform.empty())
        return {};
    const bool hasX11 = !environment.x11.empty();
    const bool hasWayland = !environment.wayland.empty();
    if (!hasX11 && !hasWayland)
        return {{}, "DISPLAY and WAYLAND_DISPLAY are not set"};
    if (hasX11 && probes.x11Opens())
        return {"xcb", {}};

    std::string x11 = hasX11 ? "cannot connect to the X display " + quoted(environment.x11)
                             : std::string("DISPLAY is not set");
    std::string wayland;
    if (!hasWayland) {
        wayland = "WAYLAND_DISPLAY is not set";
    } else if (!probes.waylandOpens()) {
        wayland = "cannot connect to the Wayland display " + quoted(environment.wayland);
    } else if (!probes.waylandPlugin()) {
        wayland = "the Wayland display " + quoted(environment.wayland) +
                  " needs Qt's Wayland platform plugin (package qt6-wayland)";
    } else {
        return {"wayland", {}};
    }
    return {{}, x11 + ", and " + wayland};
}

DisplayEnvironment currentDisplayEnvironment() {
    return {environmentValue("QT_QPA_PLATFORM"), environmentValue("DISPLAY"),
            environmentValue("WAYLAND_DISPLAY")};
}

void X11ProbeConnection::hold(xcb_connection_t* connection) {
    release();
    connection_ = connection;
}

void X11ProbeConnection::release() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

DisplayProbes systemDisplayProbes(X11ProbeConnection& held) {
    DisplayProbes probes;
    probes.x11Opens = [&held] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            return false;
        }
        held.hold(connection);
        return true;
    };
    probes.waylandOpens = [] {
        // Loaded only here, where X11 is out: on X11, the common case, the program
        // maps no Wayland library at all (Qt's Wayland plugin brings its own).
        void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        const auto connect =
            reinterpret_cast<decltype(&wl_display_connect)>(dlsym(library, "wl_display_connect"));
        const auto disconnect = reinterpret_cast<decltype(&wl_display_disconnect)>(
            dlsym(library, "wl_display_disconnect"));
        wl_display* display =
            connect != nullptr && disconnect != nullptr ? connect(nullptr) : nullptr;
        if (display != nullptr)
            disconnect(display);
        return display != nullptr;
    };
    probes.waylandPlugin = waylandPluginInstalled;
    return probes;
}

bool selectDisplay(const char* program, X11ProbeConnection& held) {
    const DisplayChoice choice =
        chooseDisplay(currentDisplayEnvironment(), systemDisplayProbes(held));
    if (!choice.failure.empty()) {
        std::fprintf(stderr, "%s: cannot open a display: %s\n", program, choice.failure.c_str());
        return false;
    }
    if (!choice.platform.empty())
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(choice.platform));
    return true;
}

void holdFixedSize(QWidget& window) {
    new FixedSizeGuard(window);
}

void nameDesktopEntry(const QString& entry) {
    QGuiApplication::setDesktopFileName(entry);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr && x11->connection() != nullptr)
        new DesktopEntryProperty(x11->connection(), entry.toUtf8());
}

void relayKeyboardToModal() {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow* focus) {
        QWindow* modal = QGuiApplication::modalWindow();
        if (focus == nullptr || modal == nullptr || focus == modal)
            return;
        // Only a window the modal one stands over: its parent, or that one's.
        for (const QWindow* parent = modal->transientParent(); parent != nullptr;
             parent = parent->transientParent()) {
            if (parent == focus) {
                modal->requestActivate();
                return;
            }
        }
    });
}

} // namespace vandrelle
