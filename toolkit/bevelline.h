// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "toolkit/bevel.h"

#include <QWidget>

namespace vandrelle {

// A divider drawn as a two-pixel line along the widget's left edge: raised is a white
// column beside a dark grey one, lowered (etched) the other way round. The rest of the
// widget is transparent and lets mouse presses through.
class BevelLine : public QWidget {
    Q_OBJECT
public:
    explicit BevelLine(QWidget* parent = nullptr);

    void setStyle(Bevel bevel);
    [[nodiscard]] Bevel style() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel style_ = Bevel::Raised;
};

} // namespace vandrelle
