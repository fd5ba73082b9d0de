// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "toolkit/bevel.h"
#include "toolkit/framedpanel.h"

#include <QColor>

namespace vandrelle {

// A panel framed by an outer and an inner bevel with a band of its own colour between
// them (the border width). Frame lines may be drawn on chosen sides outside the bevels;
// the bevels themselves are drawn on the bevel sides only. Children that fill the panel
// take alignRect(), the area inside the frame, both bevels and the border.
class BevelPanel : public FramedPanel {
    Q_OBJECT
public:
    explicit BevelPanel(QWidget* parent = nullptr);

    void setBevelOuter(Bevel bevel);
    [[nodiscard]] Bevel bevelOuter() const { return outer_; }
    void setBevelInner(Bevel bevel);
    [[nodiscard]] Bevel bevelInner() const { return inner_; }
    // Negative widths are ignored.
    void setBorderWidth(int width);
    [[nodiscard]] int borderWidth() const { return borderWidth_; }
    void setBorderSides(BorderSides sides);
    [[nodiscard]] BorderSides borderSides() const { return borderSides_; }
    void setBevelSides(BorderSides sides);
    [[nodiscard]] BorderSides bevelSides() const { return bevelSides_; }
    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const { return color_; }

    [[nodiscard]] QRect alignRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
    int borderWidth_ = 0;
    BorderSides borderSides_ = 0;
    BorderSides bevelSides_ = AllSides;
    QColor color_;
};

} // namespace vandrelle
