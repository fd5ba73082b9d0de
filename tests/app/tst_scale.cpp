// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Both windows at a scaled desktop: run under a font resolution (QT_FONT_DPI) or a
// scale factor of the user's, and told by VANDRELLE_EXPECTED_SCALE the whole factor
// they must come out at. Every pixel of the 96-dpi window becomes a square of that
// many pixels; nothing else changes.

#include "about/about.h"
#include "app/mainunit.h"
#include "controls/dtmisc.h"
#include "form_fixture.h"
#include "resources/bitmaps.h"
#include "sectors/backends.h"
#include "toolkit/bevelline.h"
#include "toolkit/bevelpanel.h"
#include "toolkit/bitbtn.h"
#include "toolkit/image.h"
#include "toolkit/label3d.h"
#include "toolkit/readonlyedit.h"
#include "toolkit/scrollbox.h"
#include "toolkit/style.h"

#include <QApplication>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <gtest/gtest.h>

#include <memory>

using namespace vandrelle;

namespace {

int expectedScale() {
    return qEnvironmentVariableIsSet("VANDRELLE_EXPECTED_SCALE")
               ? qEnvironmentVariableIntValue("VANDRELLE_EXPECTED_SCALE")
               : 1;
}

TEST(WholeScaleFactor, IsTakenDownToAWholeNumberAtLeastOne) {
    const std::pair<const char*, const char*> rows[] = {
        {"1", "1"},   {"1.25", "1"}, {"1.99", "1"},  {"2", "2"},       {"2.5", "2"},
        {"3.0", "3"}, {"0.5", "1"},  {" 1.5 ", "1"}, {"nope", "nope"}, {"", ""},
    };
    for (const auto& [given, whole] : rows)
        EXPECT_EQ(wholeScaleFactor(given), QByteArray(whole)) << '"' << given << '"';
}

TEST(WholeScaleFactor, EachScreensFactorIsTakenDown) {
    EXPECT_EQ(wholeScreenScaleFactors("1.25;2.5"), QByteArray("1;2"));
    EXPECT_EQ(wholeScreenScaleFactors("eDP-1=1.75;HDMI-1=2"), QByteArray("eDP-1=1;HDMI-1=2"));
    EXPECT_EQ(wholeScreenScaleFactors("1.5;"), QByteArray("1;"));
}

// The window as a program start makes it, away from the machine's setup files.
class ScaledWindows : public test::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        form = makeForm();
    }
    void TearDown() override {
        form.reset();
        FormTest::TearDown();
    }

    // The widget as the screen gets it, device pixel for device pixel.
    static QImage onScreen(QWidget* w) {
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    const int k = expectedScale();
    std::unique_ptr<TForm1> form;
};

TEST_F(ScaledWindows, TheScreenIsScaledByTheWholeFactor) {
    EXPECT_EQ(qApp->devicePixelRatio(), qreal(k));
    // The rest of the font resolution plays no part: the style's frames and bars are
    // what they are at 96 pixels per inch, and every font is set in pixels.
    EXPECT_EQ(qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, form->ScrollBox1),
              16);
    EXPECT_EQ(qApp->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, form->LModel), 2);
    EXPECT_EQ(QApplication::font().pixelSize(), 12);
    EXPECT_EQ(form->MainMenu1->font().pixelSize(), 12);
}

TEST_F(ScaledWindows, TheMainWindowKeepsItsLayoutAndGrowsByTheFactor) {
    EXPECT_EQ(form->client()->size(), QSize(632, 434));
    EXPECT_EQ(onScreen(form->client()).size(), QSize(632, 434) * k);
    // The plane beside the scroll bar and the fonts are those of the unscaled window.
    EXPECT_EQ(form->ScrollBox1->content()->width(), 598);
    EXPECT_EQ(form->LModel->font().pixelSize(), 11);
    EXPECT_EQ(form->RzLabel2->font().pixelSize(), 37);
}

TEST_F(ScaledWindows, TheTextureIsEnlargedByWholePixels) {
    const QImage texture = loadBitmap("TEXTURE").convertToFormat(QImage::Format_RGB32);
    const QImage shown = onScreen(form->TiledBitmap1);
    ASSERT_EQ(shown.size(), QSize(632, 434) * k);
    int wrong = 0;
    for (int y = 0; y < texture.height(); ++y)
        for (int x = 0; x < texture.width(); ++x)
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx)
                    wrong += shown.pixel(x * k + dx, y * k + dy) != texture.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

TEST_F(ScaledWindows, TheLogosKeepTheirOwnColours) {
    form->Image1->SetPicture(QPixmap::fromImage(loadBitmap("QLLOGO")));
    const QImage shown = onScreen(form->Image1);
    ASSERT_EQ(shown.size(), QSize(124, 51) * k);
    EXPECT_EQ(test::foreignPixels(shown, loadBitmap("QLLOGO")), 0);
}

// The blocks of k x k screen pixels within `area` (in unscaled pixels) that are not of
// one colour: each is a pixel of the unscaled window that did not simply grow.
int brokenBlocks(const QImage& shown, int k, QRect area) {
    EXPECT_TRUE(QRect(QPoint(0, 0), shown.size() / k).contains(area));
    int broken = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx)
                    if (shown.pixel(x * k + dx, y * k + dy) != shown.pixel(x * k, y * k)) {
                        ++broken;
                        dy = dx = k;
                    }
    return broken;
}

TEST_F(ScaledWindows, BevelsFramesAndTheScrollBarGrowByWholePixels) {
    form->show();
    QWidget* bar = form->ScrollBox1->verticalScrollBar();
    ASSERT_EQ(bar->size(), QSize(16, 335));
    EXPECT_EQ(brokenBlocks(onScreen(bar), k, bar->rect()), 0);
    EXPECT_EQ(brokenBlocks(onScreen(form->RzPanel4), k, form->RzPanel4->rect()), 0);
    EXPECT_EQ(brokenBlocks(onScreen(form->Bevel1), k, form->Bevel1->rect()), 0);
    // The edit box's two rings of frame, around the text.
    const QImage edit = onScreen(form->LModel);
    const QRect r = form->LModel->rect();
    for (const QRect& band : {QRect(0, 0, r.width(), 2), QRect(0, r.height() - 2, r.width(), 2),
                              QRect(0, 0, 2, r.height()), QRect(r.width() - 2, 0, 2, r.height())})
        EXPECT_EQ(brokenBlocks(edit, k, band), 0);
    // The panel frames between the rows of edit boxes.
    EXPECT_EQ(brokenBlocks(onScreen(form->RzPanel1), k, QRect(0, 0, 289, 6)), 0);
}

TEST_F(ScaledWindows, TheAboutBoxGrowsByTheFactorToo) {
    TAboutBox box;
    EXPECT_EQ(box.size(), QSize(298, 233));
    EXPECT_EQ(onScreen(&box).size(), QSize(298, 233) * k);
    // Its icon is the 32 x 32 picture itself, enlarged by whole pixels when shown.
    EXPECT_EQ(box.ProgramIcon->Picture().size(), QSize(32, 32));
    EXPECT_EQ(box.ProgramIcon->Picture().devicePixelRatio(), 1.0);
    // The OK button's bevel and glyph, left of its caption.
    EXPECT_EQ(brokenBlocks(onScreen(box.OKButton), k, QRect(0, 0, 24, 27)), 0);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareWholeScaling();
    QApplication app(argc, argv);
    applyClassicLook(app);
    return RUN_ALL_TESTS();
}
