// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

namespace vandrelle {

// Whether F8 is held down right now. Qt reports Ctrl, Shift and Alt with every mouse
// event but no other key, so F8's presses and releases are followed application-wide;
// the key counts as up again whenever the application loses the keyboard (a release
// made while another program had it never arrives here).
class KeyStateTracker : public QObject {
    Q_OBJECT
public:
    // The one tracker of the running application, installed on first use.
    static KeyStateTracker& instance();

    [[nodiscard]] bool isF8Down() const { return m_f8Down; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyStateTracker(QObject* parent);

    bool m_f8Down = false;
};

} // namespace vandrelle
