// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPixmap>
#include <QPushButton>

namespace vandrelle {

// The bitmap button: a push button with a small glyph at `Margin` pixels from its left
// edge and the caption centred in the room to the right of it (a `Spacing` of -1), or
// `Spacing` pixels after the glyph.
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);

    void SetGlyph(const QPixmap& glyph);
    [[nodiscard]] const QPixmap& Glyph() const { return m_glyph; }
    void SetMargin(int margin);
    [[nodiscard]] int Margin() const { return m_margin; }
    void SetSpacing(int spacing);
    [[nodiscard]] int Spacing() const { return m_spacing; }

    // The glyph the OK kind of button carries: a green tick.
    [[nodiscard]] static QPixmap okGlyph();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_glyph;
    int m_margin = -1;
    int m_spacing = 4;
};

} // namespace vandrelle
