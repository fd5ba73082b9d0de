// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The read-only edit box's tooltip: the whole text, exactly when the box cannot show it
// all, and always the text's own characters.

#include "tests/support/showntooltip.h"
#include "toolkit/fonts.h"
#include "toolkit/readonlyedit.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace vandrelle;

namespace {

// A box as the main window has them.
class EditTip : public ::testing::Test {
protected:
    void SetUp() override {
        edit.setGeometry(0, 0, 161, 21);
        edit.setFont(pixelFont(QStringLiteral("Arial"), 11, true));
    }

    // Whether a box that wide has to scroll the text to show the end of it: the line edit's own
    // answer, from where its caret at the end is drawn.
    bool scrollsToTheEnd(const QString& text, int width) {
        edit.resize(width, 21);
        edit.setText(text);
        edit.setCursorPosition(0);
        edit.grab();
        edit.setCursorPosition(int(text.size()));
        const int unscrolled = caretX();
        edit.grab();
        return caretX() != unscrolled;
    }

    [[nodiscard]] int caretX() const {
        return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    }

    ReadOnlyEdit edit;
};

TEST_F(EditTip, ComesExactlyWhenTheBoxMustScroll) {
    // Boxes a pixel wider each time, so that every text meets the width it just fits.
    const QString texts[] = {
        QStringLiteral("Lumen SVGA-2"),
        QStringLiteral("0378 (LPT1)"),
        QStringLiteral("Wave iI 1995-03-14 <b>x</b> & lll"),
    };
    for (const QString& text : texts) {
        int fitting = 0;
        for (int width = 20; width <= 240; ++width) {
            const bool scrolls = scrollsToTheEnd(text, width);
            EXPECT_EQ(!edit.overflowToolTip().isEmpty(), scrolls)
                << text.toStdString() << " in " << width;
            fitting += scrolls ? 0 : 1;
        }
        EXPECT_GT(fitting, 0) << text.toStdString();
        EXPECT_LT(fitting, 221) << text.toStdString();
    }
}

TEST_F(EditTip, ShowsTheCharactersAndNeverMarkup) {
    const QString texts[] = {
        QStringLiteral("<b>bold</b> <i>italic</i> <a href=\"x\">link</a> <img src=x>"),
        QStringLiteral("&amp; &lt; & \"quoted\" 'single'  two spaces   three  <br>"),
        QStringLiteral("<qt>whole document</qt> and some more text to overflow it"),
    };
    for (const QString& text : texts) {
        edit.setText(text);
        const QString tip = edit.overflowToolTip();
        ASSERT_FALSE(tip.isEmpty()) << text.toStdString();
        EXPECT_EQ(shownToolTip(tip), text);
    }
}

TEST_F(EditTip, TheToolTipEventShowsItOrNothing) {
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    auto hover = [this] {
        QHelpEvent help(QEvent::ToolTip, QPoint(20, 10), edit.mapToGlobal(QPoint(20, 10)));
        QApplication::sendEvent(&edit, &help);
    };

    edit.setText(QStringLiteral("A <b>text</b> too long for the box, shown whole"));
    hover();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), edit.overflowToolTip());

    // A text that fits takes the tooltip away, after the fade the desktop gives it.
    edit.setText(QStringLiteral("Short"));
    hover();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

} // namespace
