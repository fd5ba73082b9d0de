// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/bitbtn.h"

#include "toolkit/colors.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vandrelle {

// Draws a push button whose bevel comes from the style while glyph and caption are placed by hand.
// The setters store a value and schedule a repaint; paintEvent then works out the positions afresh
// from margin, spacing, glyph size and font. Glyph and caption share one horizontal layout, and
// the focus frame is derived from the caption's rectangle.
BitmapButton::BitmapButton(QWidget* parent) : QPushButton(parent) {}

void BitmapButton::SetGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    update();
}

void BitmapButton::SetMargin(int margin) {
    margin_ = margin;
    update();
}

void BitmapButton::SetSpacing(int spacing) {
    spacing_ = spacing;
    update();
}

QPixmap BitmapButton::okGlyph() {
    // Drawn pixel by pixel so it stays crisp: a dark green tick with a lighter inside.
    static const char* const rows[] = {
        "..............", //
        "...........d..", //
        "..........dgd.", //
        ".........dggd.", //
        "..d.....dggd..", //
        ".dgd...dggd...", //
        ".dggd.dggd....", //
        "..dggdggd.....", //
        "...dgggd......", //
        "....dgd.......", //
        ".....d........", //
        "..............", //
    };
    // The size must match the rows above, 14 characters by 12 strings, because the loops index
    // them without a check. Characters other than d and g leave the pixel transparent.
    QImage image(14, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 14; ++x) {
            const char c = rows[y][x];
            if (c == 'd') {
                image.setPixelColor(x, y, classic::green());
            } else if (c == 'g') {
                image.setPixelColor(x, y, classic::lime());
            }
        }
    }
    return QPixmap::fromImage(image);
}

void BitmapButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The option carries neither caption nor icon, so the style draws only the bevel and nothing
    // appears twice.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // A pressed button moves its caption and enabled glyph one pixel right and down.
    const int shift = isDown() ? 1 : 0;
    // The layout works in logical pixels: a 28 by 24 pixmap with a device pixel ratio of 2 counts
    // as 14 by 12.
    const QSize glyphSize = glyph_.isNull() ? QSize() : glyph_.deviceIndependentSize().toSize();
    const QFontMetrics metrics = fontMetrics();
    const QString caption = text();
    const int textWidth = metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&')));

    int glyphX = 0;
    int textLeft = 0;
    int textRight = width();
    if (margin_ < 0) {
        // Glyph and caption centred together.
        const int gap = glyphSize.isEmpty() ? 0 : std::max(spacing_, 0);
        // In a button 75 wide, a glyph of 14, spacing 4 and a caption of 20 total 38, so the glyph
        // starts at 18 and the caption runs from 36 to 56.
        const int total = glyphSize.width() + gap + textWidth;
        glyphX = (width() - total) / 2;
        textLeft = glyphX + glyphSize.width() + gap;
        textRight = textLeft + textWidth;
    } else {
        glyphX = margin_;
        textLeft = glyphX + glyphSize.width();
        // With negative spacing textRight stays at the button's width, which centres the caption
        // in the space right of the glyph.
        if (spacing_ >= 0) {
            textLeft += spacing_;
            textRight = textLeft + textWidth;
        }
    }
    if (!glyphSize.isEmpty()) {
        // A scaled screen enlarges the glyph by whole pixels, never blurring it.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const int glyphY = (height() - glyphSize.height()) / 2;
        if (isEnabled()) {
            painter.drawPixmap(glyphX + shift, glyphY + shift, glyph_);
        } else {
            painter.drawPixmap(glyphX, glyphY,
                               style()->generatedIconPixmap(QIcon::Disabled, glyph_, &option));
        }
    }
    const QRect textRect(textLeft + shift, area.top() + shift, textRight - textLeft, area.height());
    painter.drawItemText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                         caption, QPalette::ButtonText);
    if (hasFocus()) {
        // The dotted frame hugs the caption, as on the classic buttons.
        const int textHeight = metrics.height();
        // The 1 is added because QRect::right() is left plus width minus 1. A caption rectangle
        // from 36 to 56 with text 20 wide gives a frame starting at 34 and 24 wide, two pixels
        // beyond the text on either side.
        const QRect ink((textRect.left() + textRect.right() + 1 - textWidth) / 2 - 2,
                        textRect.top() + (textRect.height() - textHeight) / 2 - 1, textWidth + 4,
                        textHeight + 2);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // A caption wider than the contents area would otherwise push the frame over the bevel.
        focus.rect = ink.intersected(area);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace vandrelle
