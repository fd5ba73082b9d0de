// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "toolkit/bevel.h"
#include "toolkit/framedpanel.h"

#include <QColor>

namespace vandrelle {

// The plain panel: a fill in its colour inside a one-pixel outer bevel.
class PlainPanel : public FramedPanel {
    Q_OBJECT
public:
    explicit PlainPanel(QWidget* parent = nullptr);

    void setBevelOuter(Bevel bevel);
    [[nodiscard]] Bevel bevelOuter() const { return outer_; }
    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const { return color_; }

    [[nodiscard]] QRect alignRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel outer_ = Bevel::Raised;
    QColor color_;
};

} // namespace vandrelle
