// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "toolkit/colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace vandrelle {

// The 3-D label in its recessed style: the text is drawn in the button highlight colour
// one pixel right and down, then in the button shadow colour one pixel left and up, and
// last in the text colour in its own place, so it looks pressed into the surface. Only
// the text is painted; whatever lies beneath shows around the letters. The text is
// placed at the top of the box, aligned horizontally as set (centred by default).
class Label3D : public QWidget {
    Q_OBJECT
public:
    explicit Label3D(QWidget* parent = nullptr);
    Label3D(const QString& text, QWidget* parent);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return text_; }
    void setTextColor(const QColor& color);
    [[nodiscard]] QColor textColor() const { return textColor_; }
    // Only the horizontal part counts; the text always starts at the top.
    void setAlignment(Qt::Alignment alignment);
    [[nodiscard]] Qt::Alignment alignment() const { return alignment_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor textColor_ = classic::black();
    Qt::Alignment alignment_ = Qt::AlignHCenter;
};

} // namespace vandrelle
