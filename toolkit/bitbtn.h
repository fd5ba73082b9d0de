// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPixmap>
#include <QPushButton>

namespace vandrelle {

// The bitmap button: a push button with a small glyph at `Margin` pixels from its left
// edge and the caption centred in the room to the right of it (a `Spacing` of -1), or
// `Spacing` pixels after the glyph.
class BitmapButton : public QPushButton {
    Q_OBJECT
public:
    explicit BitmapButton(QWidget* parent = nullptr);

    void SetGlyph(const QPixmap& glyph);
    [[nodiscard]] const QPixmap& Glyph() const { return glyph_; }
    void SetMargin(int margin);
    [[nodiscard]] int Margin() const { return margin_; }
    void SetSpacing(int spacing);
    [[nodiscard]] int Spacing() const { return spacing_; }

    // The glyph the OK kind of button carries: a green tick.
    [[nodiscard]] static QPixmap okGlyph();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap glyph_;
    int margin_ = -1;
    int spacing_ = 4;
};

} // namespace vandrelle
