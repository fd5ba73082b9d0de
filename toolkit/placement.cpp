// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vandrelle {

namespace {

void placeClient(QWidget& window, QMargins frame) {
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QSize outer = window.size().grownBy(frame);
    const QPoint frameTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    // The client area's own position: the window manager frames it where it is.
    window.setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), window.size()));
}

// Once the window shows for the first time its frame is known; it is centred again
// if the frame was guessed wrong.
class FirstFrameCheck : public QObject {
public:
    FirstFrameCheck(QWidget& window, QMargins guess)
        : QObject(&window), window_(&window), guess_(guess) {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            if (const QMargins frame = frameMargins(*window_); frame != guess_)
                placeClient(*window_, frame);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QMargins guess_;
};

} // namespace

QMargins frameMargins(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void centreOnScreen(QWidget& window, QMargins guess) {
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return;
    const QMargins own = frameMargins(window);
    const bool framedBefore = !own.isNull();
    const QMargins frame = framedBefore ? own : guess;
    placeClient(window, frame);
    if (!framedBefore && window.windowHandle() != nullptr)
        new FirstFrameCheck(window, frame);
}

} // namespace vandrelle
