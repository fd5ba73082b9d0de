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
    [[nodiscard]] Bevel bevelOuter() const { return m_outer; }
    void setBevelInner(Bevel bevel);
    [[nodiscard]] Bevel bevelInner() const { return m_inner; }
    // Negative widths are ignored.
    void setBorderWidth(int width);
    [[nodiscard]] int borderWidth() const { return m_borderWidth; }
    void setBorderSides(BorderSides sides);
    [[nodiscard]] BorderSides borderSides() const { return m_borderSides; }
    void setBevelSides(BorderSides sides);
    [[nodiscard]] BorderSides bevelSides() const { return m_bevelSides; }
    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const { return m_color; }

    [[nodiscard]] QRect alignRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    Bevel m_outer = Bevel::Raised;
    Bevel m_inner = Bevel::None;
    int m_borderWidth = 0;
    BorderSides m_borderSides = 0;
    BorderSides m_bevelSides = AllSides;
    QColor m_color;
};

} // namespace vandrelle
