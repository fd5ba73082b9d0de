// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

namespace vandrelle {

// Whether F8 is held down right now. Qt reports Ctrl, Shift and Alt with every mouse
// event but no other key, so F8's presses and releases are followed application-wide,
// from the tracker's construction for as long as it lives; the key counts as up again
// whenever the application loses the keyboard (a release made while another program
// had it never arrives here). Needs the application object.
class KeyStateTracker : public QObject {
    Q_OBJECT
public:
    explicit KeyStateTracker(QObject* parent = nullptr);

    [[nodiscard]] bool isF8Down() const { return f8Down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool f8Down_ = false;
};

} // namespace vandrelle
