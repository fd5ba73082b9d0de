#include "toolkit/style.h"

#include "toolkit/colors.h"
#include "toolkit/fonts.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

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

void applyClassicLook(QApplication& app) {
    // The "Windows" style draws the square, two-pixel bevelled controls of the classic
    // desktop; Fusion is the fallback where it is not built in.
    QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
    if (style == nullptr) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
    }
    if (style != nullptr) {
        QApplication::setStyle(style);
    }
    QApplication::setPalette(classicPalette());
    QApplication::setFont(pixelFont(QStringLiteral("MS Sans Serif"), 12));
    Q_UNUSED(app);
}

} // namespace vandrelle
