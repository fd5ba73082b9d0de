// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/case_name.h"
#include "tests/support/mapped.h"
#include "tests/support/renderover.h"
#include "toolkit/bevel.h"
#include "toolkit/bevelline.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/fonts.h"
#include "toolkit/label3d.h"
#include "toolkit/plainpanel.h"
#include "toolkit/readonlyedit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace vandrelle;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kGrey = qRgb(128, 128, 128);
const QRgb kFace = qRgb(192, 192, 192);
const QRgb kOlive = qRgb(128, 128, 0);

struct FrameCase {
    const char* name;
    Bevel outer;
    Bevel inner;
    int border;
    BorderSides bevelSides;
    QMargins inset; // alignRect inside the panel's rectangle
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelFrame : public ::testing::TestWithParam<FrameCase> {};

} // namespace

TEST_P(PanelFrame, AlignRectIsInsideBevelsAndBorder) {
    const FrameCase& c = GetParam();
    BevelPanel panel;
    panel.resize(289, 161);
    panel.setBevelOuter(c.outer);
    panel.setBevelInner(c.inner);
    panel.setBorderWidth(c.border);
    panel.setBevelSides(c.bevelSides);
    EXPECT_EQ(panel.alignRect(), panel.rect().marginsRemoved(c.inset));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PanelFrame,
    ::testing::Values(
        FrameCase{"groupPanel", Bevel::Raised, Bevel::Lowered, 3, AllSides, {5, 5, 5, 5}},
        FrameCase{"titlePanel", Bevel::Lowered, Bevel::Raised, 3, AllSides, {5, 5, 5, 5}},
        FrameCase{"outerOnly", Bevel::Raised, Bevel::None, 0, AllSides, {1, 1, 1, 1}},
        FrameCase{"noBevels", Bevel::None, Bevel::None, 0, AllSides, {0, 0, 0, 0}},
        FrameCase{"separatorTopAndBottom",
                  Bevel::Raised,
                  Bevel::None,
                  0,
                  SideTop | SideBottom,
                  {0, 1, 0, 1}}),
    test::ByName{});

TEST(PanelPainting, GroupPanelBevelsAndBand) {
    // Outer raised, 3-pixel band, inner lowered: white/grey, face, grey/white, face.
    BevelPanel panel;
    panel.resize(40, 30);
    panel.setBevelInner(Bevel::Lowered);
    panel.setBorderWidth(3);
    const QImage img = renderOver(panel);
    const int mid = 15;
    EXPECT_EQ(img.pixel(0, mid), kWhite); // outer left
    EXPECT_EQ(img.pixel(39, mid), kGrey); // outer right
    EXPECT_EQ(img.pixel(20, 0), kWhite);  // outer top
    EXPECT_EQ(img.pixel(20, 29), kGrey);  // outer bottom
    EXPECT_EQ(img.pixel(39, 0), kGrey);   // top-right corner takes the shadow
    EXPECT_EQ(img.pixel(0, 29), kWhite);  // bottom-left corner takes the light
    for (int x = 1; x <= 3; ++x) {
        EXPECT_EQ(img.pixel(x, mid), kFace); // the band
    }
    EXPECT_EQ(img.pixel(4, mid), kGrey);   // inner left, lowered
    EXPECT_EQ(img.pixel(35, mid), kWhite); // inner right
    EXPECT_EQ(img.pixel(20, 20), kFace);   // client area
}

TEST(PanelPainting, SeparatorDrawsTopAndBottomOnly) {
    BevelPanel separator;
    separator.resize(282, 5);
    separator.setBevelSides(SideTop | SideBottom);
    const QImage img = renderOver(separator);
    EXPECT_EQ(img.pixel(0, 0), kWhite);
    EXPECT_EQ(img.pixel(0, 4), kGrey);
    EXPECT_EQ(img.pixel(0, 2), kFace);   // no left bevel
    EXPECT_EQ(img.pixel(281, 2), kFace); // no right bevel
}

TEST(PanelPainting, PlainPanelLoweredInItsColour) {
    PlainPanel panel;
    panel.resize(20, 20);
    panel.setBevelOuter(Bevel::Lowered);
    panel.setColor(QColor(0, 0, 128));
    EXPECT_EQ(panel.alignRect(), QRect(1, 1, 18, 18));
    const QImage img = renderOver(panel);
    EXPECT_EQ(img.pixel(0, 10), kGrey);
    EXPECT_EQ(img.pixel(19, 10), kWhite);
    EXPECT_EQ(img.pixel(10, 10), qRgb(0, 0, 128));
}

TEST(PanelPainting, RaisedLineIsWhiteThenGreyAndTransparentBeyond) {
    BevelLine line;
    line.resize(9, 20);
    const QImage img = renderOver(line);
    EXPECT_EQ(img.pixel(0, 10), kWhite);
    EXPECT_EQ(img.pixel(1, 10), kGrey);
    EXPECT_EQ(img.pixel(2, 10), kBehind);
    EXPECT_EQ(img.pixel(8, 19), kBehind);
}

namespace {

// Bounding box of the pixels of one colour.
QRect boxOf(const QImage& img, QRgb colour) {
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixel(x, y) == colour) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace

TEST(Label3DPainting, RecessedTextInThreePasses) {
    Label3D label;
    label.resize(60, 40);
    QFont font = pixelFont("Arial", 30, true);
    font.setStyleStrategy(QFont::NoAntialias); // exact colours at the glyph edges
    label.setFont(font);
    label.setTextColor(QColor(128, 128, 0));
    label.setText("I");
    const QImage img = renderOver(label);

    const QRect text = boxOf(img, kOlive);
    const QRect light = boxOf(img, kWhite);
    const QRect shade = boxOf(img, kGrey);
    ASSERT_FALSE(text.isEmpty());
    ASSERT_FALSE(light.isEmpty());
    ASSERT_FALSE(shade.isEmpty());
    // The highlight shows one pixel right and below the text, the shadow one pixel
    // left and above it; the text itself covers both where they overlap.
    EXPECT_EQ(light.right(), text.right() + 1);
    EXPECT_EQ(light.bottom(), text.bottom() + 1);
    EXPECT_EQ(shade.left(), text.left() - 1);
    EXPECT_EQ(shade.top(), text.top() - 1);
    // Transparent around the letters, centred horizontally, drawn from the top.
    EXPECT_EQ(img.pixel(0, 39), kBehind);
    EXPECT_NEAR((text.left() + text.right()) / 2.0, 30.0, 2.0);
    EXPECT_LT(text.top(), 12);
}

TEST(Fonts, ClassicNamesResolveAndSizeIsThePixelHeight) {
    EXPECT_EQ(resolveFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(resolveFamily("Times New Roman"), "Liberation Serif");
    EXPECT_EQ(resolveFamily("MS Sans Serif"), "Liberation Sans");
    EXPECT_EQ(resolveFamily("System"), "Liberation Sans");
    const QFont title = pixelFont("Times New Roman", 37, true, true);
    EXPECT_EQ(title.pixelSize(), 37);
    EXPECT_TRUE(title.bold());
    EXPECT_TRUE(title.italic());
    EXPECT_EQ(QFontInfo(title).family(), "Liberation Serif");
    EXPECT_EQ(QFontInfo(pixelFont("Arial", 11, true)).family(), "Liberation Sans");
}

TEST(ReadOnlyEdit, TypingPastingAndCuttingChangeNothing) {
    ReadOnlyEdit edit;
    edit.setText(QStringLiteral("LModel"));
    edit.show();
    edit.setFocus();
    QApplication::clipboard()->setText("pasted");
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                     const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&edit, &e);
    };
    press(Qt::Key_X, Qt::NoModifier, "x");
    press(Qt::Key_Backspace);
    press(Qt::Key_Delete);
    press(Qt::Key_V, Qt::ControlModifier);
    edit.selectAll();
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "LModel");

    // Caret moves and selection and copy work.
    press(Qt::Key_Home);
    EXPECT_EQ(edit.cursorPosition(), 0);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(edit.selectedText(), "LM");
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "LM");
}

TEST(ScrollBarPainting, PageAreasLikeTheBaseStyle) {
    // The program's style fills a scroll bar's page areas band by band; the dotted
    // pattern must come out dot for dot as the base style draws it in one fill, from an
    // odd origin and across band boundaries.
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    QScrollBar bar(Qt::Vertical);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.rect = QRect(3, 5, 17, 421);
    const auto draw = [&](const QStyle& style, QStyle::ControlElement element) {
        QImage out(24, 430, QImage::Format_RGB32);
        out.fill(kBehind);
        QPainter painter(&out);
        style.drawControl(element, &option, &painter, &bar);
        return out;
    };
    for (const auto element : {QStyle::CE_ScrollBarAddPage, QStyle::CE_ScrollBarSubPage}) {
        EXPECT_EQ(draw(*proxy, element), draw(*proxy->baseStyle(), element)) << element;
    }
}

TEST(MenuBarPainting, ExtensionIconReadOnlyWhenAskedFor) {
    // Every menu bar asks the style for the icon of the button that shows what does not
    // fit. Reading it at once would load every image format plugin installed; the icon
    // is read when it is first asked for, and is then the base style's own.
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&Options"));
    EXPECT_EQ(mappedLines("/imageformats/"), std::vector<std::string>{});
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon ours = proxy->standardIcon(which, nullptr, &bar);
        const QIcon base = proxy->baseStyle()->standardIcon(which, nullptr, &bar);
        ASSERT_FALSE(ours.isNull()) << which;
        EXPECT_EQ(ours.availableSizes(), base.availableSizes()) << which;
        EXPECT_EQ(ours.pixmap(16).toImage(), base.pixmap(16).toImage()) << which;
    }
}
