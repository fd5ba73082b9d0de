// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/keystate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

namespace vandrelle {

KeyStateTracker::KeyStateTracker(QObject* parent) : QObject(parent) {}

KeyStateTracker& KeyStateTracker::instance() {
    // Owned by the application object, so it goes with it.
    static QPointer<KeyStateTracker> tracker;
    if (!tracker) {
        tracker = new KeyStateTracker(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(tracker);
    }
    return *tracker;
}

bool KeyStateTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F8 && !key->isAutoRepeat()) {
            m_f8Down = event->type() == QEvent::KeyPress;
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        m_f8Down = false;
        break;
    case QEvent::ApplicationStateChange:
        // Inactive, hidden or suspended: the keyboard has gone elsewhere.
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
            Qt::ApplicationActive) {
            m_f8Down = false;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vandrelle
