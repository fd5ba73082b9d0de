// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/placement.h"

#include <QBasicTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace vandrelle {

namespace {

// An xcb reply, freed with free() as xcb allocates it.
template <typename Reply> auto replyOf(Reply* reply) {
    return std::unique_ptr<Reply, decltype(&std::free)>(reply, &std::free);
}

// The client's offset from the area's edge along one axis, in Qt's pixels:
// (area - client) / 2 of Qt's pixels plus (before - after) / 2 of the screen's puts the
// frame's middle on the area's middle. Rounded once, at the end: an odd side, or one the
// scale does not divide, leaves a fraction of a Qt pixel that must not be dropped side
// by side.
int centredOffset(int area, int client, int before, int after, qreal scale) {
    return qRound((area - client) / 2.0 + (before - after) / (2.0 * scale));
}

void placeClient(QWidget& window, QMargins frame) {
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        return;
    // The client area's own position: the window manager frames it where it is.
    window.setGeometry(QRect(centredClientPosition(screen->availableGeometry(), window.size(),
                                                   frame, window.devicePixelRatio()),
                             window.size()));
}

// The frame as the window manager states it on the window (_NET_FRAME_EXTENTS: left,
// right, top, bottom), asked of the X server itself, in the screen's pixels. Qt's own
// figure is learnt from configure events and can stay stale for good when the window
// manager frames the window while the program is busy; none where the platform is not
// X11 or the window manager states nothing.
std::optional<QMargins> statedFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (handle == nullptr || !window.testAttribute(Qt::WA_WState_Created) ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return std::nullopt;
    static const xcb_atom_t extents = [connection] {
        static constexpr std::string_view name = "_NET_FRAME_EXTENTS";
        const auto reply = replyOf(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }();
    if (extents == XCB_ATOM_NONE)
        return std::nullopt;
    const auto reply = replyOf(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(handle->winId()), extents,
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* side = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const auto pixels = [](uint32_t value) {
        return static_cast<int>(std::min<uint32_t>(value, 4096));
    };
    return QMargins(pixels(side[0]), pixels(side[2]), pixels(side[1]), pixels(side[3]));
}

// A frame with a negative side is one still being built: under load Qt can be asked
// between the window manager reparenting the window and sizing the frame around it.
bool isWhole(QMargins frame) {
    return frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
}

// The window manager tells its frame in steps, and Qt learns each step from events of
// its own: when the window is first drawn its frame may still read as none, or as one
// half built. For two seconds from then on the window is centred again whenever a whole
// frame other than the one it was placed by is known; the frame is settled long before
// anyone could move the window. "None" is believed only at the end: a frame still
// unknown by then is none.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, QMargins placedBy)
        : QObject(&window), window_(&window), placedBy_(placedBy) {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            check();
            timer_.start(kInterval, this);
        }
        return false;
    }

    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != timer_.timerId())
            return;
        ++ticks_;
        check();
    }

private:
    static constexpr int kInterval = 50; // ms
    static constexpr int kTicks = 40;    // two seconds

    void check() {
        const bool last = ticks_ >= kTicks;
        if (window_.isNull() || !window_->isVisible()) {
            stop();
            return;
        }
        const QMargins frame = frameMargins(*window_);
        if (isWhole(frame) && frame != placedBy_ && (!frame.isNull() || last)) {
            placeClient(*window_, frame);
            placedBy_ = frame;
        }
        if (last)
            stop();
    }

    void stop() {
        timer_.stop();
        deleteLater();
    }

    QPointer<QWidget> window_;
    QMargins placedBy_;
    QBasicTimer timer_;
    int ticks_ = 0;
};

} // namespace

QMargins frameMargins(const QWidget& window) {
    if (const std::optional<QMargins> stated = statedFrame(window))
        return *stated;
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const qreal ratio = window.devicePixelRatio();
    const auto pixels = [ratio](int side) {
        return qRound(side * ratio);
    };
    return {pixels(inner.left() - outer.left()), pixels(inner.top() - outer.top()),
            pixels(outer.right() - inner.right()), pixels(outer.bottom() - inner.bottom())};
}

QPoint centredClientPosition(QRect area, QSize client, QMargins frame, qreal scale) {
    if (!(scale > 0))
        scale = 1;
    return area.topLeft() +
           QPoint(
               centredOffset(area.width(), client.width(), frame.left(), frame.right(), scale),
               centredOffset(area.height(), client.height(), frame.top(), frame.bottom(), scale));
}

void centreOnScreen(QWidget& window, QMargins guess) {
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return;
    const QMargins own = frameMargins(window);
    const bool framedBefore = !own.isNull();
    const QMargins frame = framedBefore ? own : guess;
    placeClient(window, frame);
    if (!framedBefore && window.windowHandle() != nullptr)
        new FrameWatch(window, frame);
}

} // namespace vandrelle
