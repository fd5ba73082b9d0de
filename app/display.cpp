#include "app/display.h"

#include "tools/dump.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vandrelle {

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The name as the user wrote it, made safe for a terminal.
std::string quoted(const std::string& name) {
    std::string out = "'";
    dump::appendTerminalBytes(out, name);
    out += '\'';
    return out;
}

// Where Qt looks for its platform plugins: its own folder and the user's additions.
bool waylandPluginInstalled() {
    std::vector<std::filesystem::path> folders;
    if (const std::string own = environmentValue("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.empty())
        folders.emplace_back(own);
    const std::string pluginPath = environmentValue("QT_PLUGIN_PATH");
    for (std::size_t start = 0; start <= pluginPath.size();) {
        const std::size_t end = std::min(pluginPath.find(':', start), pluginPath.size());
        if (end > start)
            folders.emplace_back(std::filesystem::path(pluginPath.substr(start, end - start)) /
                                 "platforms");
        start = end + 1;
    }
    folders.emplace_back(
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
        "platforms");
    std::error_code ignored;
    for (const auto& folder : folders) {
        if (std::filesystem::exists(folder / "libqwayland-generic.so", ignored))
            return true;
    }
    return false;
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
        case QEvent::WindowStateChange:
            if (lifted_ && (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                window_->setWindowState(Qt::WindowNoState);
            break;
        case QEvent::Resize:
            if (lifted_) {
                restoreWhenBack();
            } else if (isFixedSize(*window_) && window_->size() != window_->minimumSize() &&
                       !(window_->windowState() & Qt::WindowMinimized)) {
                // After the event: the widget takes the window manager's size first.
                QTimer::singleShot(0, window_, [window = window_] {
                    if (isFixedSize(*window) && window->size() != window->minimumSize())
                        window->resize(window->minimumSize());
                });
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watchRequests() {
        QWindow* handle = window_->windowHandle();
        if (handle == nullptr || handle == watched_)
            return;
        watched_ = handle;
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            return;
        // Qt's title bar asks the compositor to maximise whatever the flags say. A
        // compositor that was asked sends the size it chose and ends the connection
        // if the next frame has another, and Qt would hold the window at its maximum
        // size: so the maximum is lifted before that size comes.
        connect(
            handle, &QWindow::windowStateChanged, this,
            [this](Qt::WindowState state) {
                if ((state == Qt::WindowMaximized || state == Qt::WindowFullScreen) &&
                    isFixedSize(*window_) && !lifted_) {
                    lifted_ = true;
                    watched_->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
                }
            },
            Qt::DirectConnection);
    }

    void restoreWhenBack() {
        if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return;
        if (window_->size() != window_->minimumSize())
            return;
        lifted_ = false;
        if (watched_ != nullptr)
            watched_->setMaximumSize(window_->maximumSize());
    }

    QWidget* window_;
    QPointer<QWindow> watched_;
    bool lifted_ = false;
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

DisplayProbes systemDisplayProbes() {
    DisplayProbes probes;
    probes.x11Opens = [] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool opens = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        return opens;
    };
    probes.waylandOpens = [] {
        wl_display* display = wl_display_connect(nullptr);
        if (display == nullptr)
            return false;
        wl_display_disconnect(display);
        return true;
    };
    probes.waylandPlugin = waylandPluginInstalled;
    return probes;
}

bool selectDisplay(const char* program) {
    const DisplayChoice choice = chooseDisplay(currentDisplayEnvironment(), systemDisplayProbes());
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

} // namespace vandrelle
