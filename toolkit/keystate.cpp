// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/keystate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace vandrelle {

KeyStateTracker::KeyStateTracker(QObject* parent) : QObject(parent) {
    // The application drops the filter by itself when the tracker goes.
    QCoreApplication::instance()->installEventFilter(this);
}

bool KeyStateTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F8 && !key->isAutoRepeat()) {
            f8Down_ = event->type() == QEvent::KeyPress;
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        f8Down_ = false;
        break;
    case QEvent::ApplicationStateChange:
        // Inactive, hidden or suspended: the keyboard has gone elsewhere.
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
            Qt::ApplicationActive) {
            f8Down_ = false;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vandrelle
