// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/style.h"

#include "toolkit/colors.h"
#include "toolkit/fonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace vandrelle {

QPalette classicPalette() {
    const QColor face = classic::buttonFace();
    const QColor white = classic::buttonHighlight();
    const QColor shadow = classic::buttonShadow();
    const QColor black = classic::darkShadow();
    QPalette pal(face);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, face);
        pal.setColor(group, QPalette::Button, face);
        pal.setColor(group, QPalette::Light, white);
        pal.setColor(group, QPalette::Midlight, classic::light3D());
        pal.setColor(group, QPalette::Mid, classic::midShadow());
        pal.setColor(group, QPalette::Dark, shadow);
        pal.setColor(group, QPalette::Shadow, black);
        pal.setColor(group, QPalette::Base, white);
        pal.setColor(group, QPalette::AlternateBase, classic::alternateRow());
        pal.setColor(group, QPalette::WindowText, black);
        pal.setColor(group, QPalette::Text, black);
        pal.setColor(group, QPalette::ButtonText, black);
        pal.setColor(group, QPalette::BrightText, white);
        pal.setColor(group, QPalette::Highlight, classic::navy());
        pal.setColor(group, QPalette::HighlightedText, white);
        pal.setColor(group, QPalette::ToolTipBase, classic::infoBackground());
        pal.setColor(group, QPalette::ToolTipText, black);
        pal.setColor(group, QPalette::PlaceholderText, shadow);
        pal.setColor(group, QPalette::Link, classic::navy());
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, shadow);
    }
    return pal;
}

namespace {

// An icon of the style's that is made only when it is first asked for. Qt gives every
// menu bar a button for the items that do not fit and reads its icon from a file at
// once; reading a file whose format is not named asks every image format plugin
// installed whether it is its kind, which loads them all (and libjpeg with one). The
// window's one menu always fits, so that icon is read only if the button is ever drawn.
class DeferredStyleIcon : public QIconEngine {
public:
    DeferredStyleIcon(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(style), which_(which), widget_(widget) {}

    QIconEngine* clone() const override { return new DeferredStyleIcon(*this); }
    QString key() const override { return QStringLiteral("vandrelle-deferred"); }
    bool isNull() override { return icon().isNull(); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }

private:
    const QIcon& icon() {
        if (!made_) {
            made_ = true;
            if (style_ != nullptr) {
                icon_ = style_->standardIcon(which_, nullptr, widget_);
            }
        }
        return icon_;
    }

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    bool made_ = false;
    QIcon icon_;
};

// The base style, with its bevels, frames and patterns enlarged by whole pixels on a
// scaled screen. The base style draws them as lines and patterns one screen pixel
// wide whatever the scale, so on a screen scaled twice its bevels would be half as
// wide as the window's own; here they are drawn at the unscaled size and enlarged.
// Text is not drawn this way: it is drawn at the screen's own resolution.
class ClassicStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
        case PE_PanelButtonCommand:
        case PE_PanelButtonBevel:
        case PE_FrameButtonBevel:
        case PE_FrameDefaultButton:
        case PE_FrameFocusRect:
        case PE_FrameMenu:
        case PE_PanelMenu:
            unscaled(painter, option->rect,
                     [&](QPainter* p) { QProxyStyle::drawPrimitive(element, option, p, widget); });
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const bool separator =
            item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator;
        if (element == CE_PushButtonBevel || element == CE_MenuBarEmptyArea ||
            (element == CE_MenuItem && separator)) {
            unscaled(painter, option->rect,
                     [&](QPainter* p) { QProxyStyle::drawControl(element, option, p, widget); });
            return;
        }
        if (element == CE_MenuBarItem && item != nullptr) {
            drawMenuBarItem(*item, painter, widget);
            return;
        }
        if (element == CE_ScrollBarAddPage || element == CE_ScrollBarSubPage) {
            drawPageInBands(element, *option, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (option == nullptr && (which == SP_ToolBarHorizontalExtensionButton ||
                                  which == SP_ToolBarVerticalExtensionButton)) {
            return QIcon(new DeferredStyleIcon(baseStyle(), which, widget));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control == CC_ScrollBar) {
            unscaled(painter, option->rect, [&](QPainter* p) {
                QProxyStyle::drawComplexControl(control, option, p, widget);
            });
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    // The item's frame and face enlarged, its caption at the screen's resolution, pushed
    // down and right while the item is held down, as the base style does.
    void drawMenuBarItem(const QStyleOptionMenuItem& item, QPainter* painter,
                         const QWidget* widget) const {
        QStyleOptionMenuItem face = item;
        face.text.clear();
        unscaled(painter, item.rect,
                 [&](QPainter* p) { QProxyStyle::drawControl(CE_MenuBarItem, &face, p, widget); });
        QRect text = item.rect;
        if ((item.state & State_Selected) && (item.state & State_Sunken)) {
            text.translate(pixelMetric(PM_ButtonShiftHorizontal, &item, widget),
                           pixelMetric(PM_ButtonShiftVertical, &item, widget));
        }
        int alignment =
            Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
        if (styleHint(SH_UnderlineShortcut, &item, widget) == 0) {
            alignment |= Qt::TextHideMnemonic;
        }
        drawItemText(painter, text, alignment, item.palette, (item.state & State_Enabled) != 0,
                     item.text, QPalette::ButtonText);
    }

    // The page areas of a scroll bar are a dotted pattern, which the painter fills row by
    // row; a fill of more rows than a band it shares out to a pool of threads, which the
    // scroll box's bar alone would start for the first frame. Band by band the painter
    // fills them on this thread, each dot where it would be, as the pattern lies from
    // the painter's origin whatever the clip.
    void drawPageInBands(ControlElement element, const QStyleOption& option, QPainter* painter,
                         const QWidget* widget) const {
        constexpr int kBand = 64; // rows
        const QRect page = option.rect;
        for (int top = page.top(); top <= page.bottom(); top += kBand) {
            painter->save();
            painter->setClipRect(
                QRect(page.left(), top, page.width(), std::min(kBand, page.bottom() + 1 - top)),
                Qt::IntersectClip);
            QProxyStyle::drawControl(element, &option, painter, widget);
            painter->restore();
        }
    }

    // Draws into an unscaled picture of `rect` and copies it enlarged pixel for pixel;
    // on an unscaled screen it draws straight away.
    template <typename Draw>
    static void unscaled(QPainter* painter, const QRect& rect, Draw&& draw) {
        const qreal scale =
            painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        if (scale == 1.0 || rect.isEmpty()) {
            draw(painter);
            return;
        }
        QPixmap picture(rect.size());
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setFont(painter->font());
            p.translate(-rect.topLeft());
            draw(&p);
        }
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawPixmap(rect, picture);
        painter->restore();
    }
};

} // namespace

void applyClassicLook(QApplication& app) {
    // The "Windows" style draws the square, two-pixel bevelled controls of the classic
    // desktop; Fusion is the fallback where it is not built in.
    QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
    if (style == nullptr) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
    }
    if (style != nullptr) {
        QApplication::setStyle(new ClassicStyle(style));
    }
    QApplication::setPalette(classicPalette());
    QApplication::setFont(pixelFont(QStringLiteral("MS Sans Serif"), 12));
    Q_UNUSED(app);
}

QByteArray wholeScaleFactor(const QByteArray& factor) {
    bool ok = false;
    const double value = factor.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return factor;
    }
    return QByteArray::number(std::max(1.0, std::floor(value)), 'f', 0);
}

QByteArray wholeScreenScaleFactors(const QByteArray& factors) {
    QList<QByteArray> entries = factors.split(';');
    for (QByteArray& entry : entries) {
        const qsizetype equals = entry.lastIndexOf('=');
        if (equals < 0) {
            entry = wholeScaleFactor(entry);
        } else {
            entry = entry.left(equals + 1) + wholeScaleFactor(entry.mid(equals + 1));
        }
    }
    return entries.join(';');
}

void prepareWholeScaling() {
    // The desktop's scale, from its font resolution (Xft.dpi on X11), rounded down.
    // The rounding rule set here counts only when the environment does not name
    // another one.
    qunsetenv("QT_SCALE_FACTOR_ROUNDING_POLICY");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    struct Factors {
        const char* variable;
        QByteArray (*whole)(const QByteArray&);
    };
    for (const Factors& f : {Factors{"QT_SCALE_FACTOR", &wholeScaleFactor},
                             Factors{"QT_SCREEN_SCALE_FACTORS", &wholeScreenScaleFactors}}) {
        if (qEnvironmentVariableIsSet(f.variable)) {
            qputenv(f.variable, f.whole(qgetenv(f.variable)));
        }
    }
    // What is left of the font resolution once the whole factor is taken out (120 at
    // 1x is 1.25) would enlarge the style's frames and scroll bars and any font set
    // in points: everything is laid out at 96 pixels per inch instead.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
}

} // namespace vandrelle
