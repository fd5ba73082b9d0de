// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/case_name.h"
#include "tests/support/paintcounter.h"
#include "toolkit/readonlyedit.h"
#include "toolkit/scrollbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using vandrelle::ReadOnlyEdit;
using vandrelle::ScrollBox;

namespace {

// The main window's scroll box: 616 x 337 with a one-pixel frame over a 785-pixel
// plane, so the view is 335 high and the position runs from 0 to 450.
struct BoxFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ScrollBox* box = new ScrollBox(window.get());

    BoxFixture() {
        window->resize(640, 400);
        box->setGeometry(4, 4, 616, 337);
        box->setVerticalRange(785);
    }

    ReadOnlyEdit* edit(int virtualTop) {
        auto* e = new ReadOnlyEdit(box->content());
        e->setGeometry(112, virtualTop, 161, 21);
        return e;
    }

    void show() {
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }
};

} // namespace

TEST(ScrollBox, ViewIsTheBoxLessItsFrame) {
    BoxFixture f;
    EXPECT_EQ(f.box->viewHeight(), 335);
    EXPECT_EQ(f.box->maxPosition(), 450);
    EXPECT_EQ(f.box->content()->height(), 785);
}

struct ClampCase {
    const char* name;
    int request;
    int expected;
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const ClampCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrollBoxClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ScrollBoxClamp, PositionIsClampedWhetherShownOrNot) {
    for (bool shown : {false, true}) {
        BoxFixture f;
        if (shown) {
            f.show();
        }
        f.box->setPosition(200);
        f.box->setPosition(GetParam().request);
        EXPECT_EQ(f.box->position(), GetParam().expected) << (shown ? "shown" : "hidden");
        EXPECT_EQ(f.box->content()->y(), -GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, ScrollBoxClamp,
                         ::testing::Values(ClampCase{"inside", 17, 17}, ClampCase{"top", 0, 0},
                                           ClampCase{"belowZero", -20, 0},
                                           ClampCase{"bottom", 450, 450},
                                           ClampCase{"pastBottom", 451, 450},
                                           ClampCase{"farPastBottom", 100000, 450}),
                         vandrelle::test::ByName{});

TEST(ScrollBox, KeepsPositionThroughShowing) {
    BoxFixture f;
    f.box->setPosition(450);
    f.show();
    EXPECT_EQ(f.box->position(), 450);
    EXPECT_EQ(f.box->content()->y(), -450);
}

TEST(ScrollBox, BarStepsAndNoTracking) {
    BoxFixture f;
    f.show();
    QScrollBar* bar = f.box->verticalScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 450);
    EXPECT_EQ(bar->singleStep(), 8);
    EXPECT_EQ(bar->pageStep(), 335);
    EXPECT_FALSE(bar->hasTracking());
    EXPECT_FALSE(f.box->horizontalScrollBar()->isVisible());

    f.box->setPosition(100);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.box->position(), 108);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(f.box->position(), 443);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(f.box->position(), 450);

    // Dragging the thumb moves the slider only; the view follows on release.
    bar->setSliderDown(true);
    bar->setSliderPosition(40);
    EXPECT_EQ(f.box->position(), 450);
    EXPECT_EQ(f.box->content()->y(), -450);
    bar->setSliderDown(false);
    EXPECT_EQ(f.box->position(), 40);
    EXPECT_EQ(f.box->content()->y(), -40);
}

TEST(ScrollBox, PlaneIsAsWideAsTheView) {
    BoxFixture f;
    const int bar = f.box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                f.box->verticalScrollBar());
    EXPECT_EQ(f.box->content()->width(), 614 - bar);
    f.show();
    EXPECT_EQ(f.box->content()->width(), f.box->viewport()->width());
}

TEST(ScrollBox, BoxItselfTakesNoFocus) {
    BoxFixture f;
    EXPECT_EQ(f.box->focusPolicy(), Qt::NoFocus);
}

struct FocusCase {
    const char* name;
    int start;    // position before the focus moves
    int editTop;  // virtual top of the edit box that takes the focus
    int expected; // position afterwards
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const FocusCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrollBoxFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(ScrollBoxFocus, ShowsTheInnerAreaWithNoMargin) {
    const FocusCase& c = GetParam();
    BoxFixture f;
    ReadOnlyEdit* other = f.edit(600);
    ReadOnlyEdit* target = f.edit(c.editTop);
    f.show();
    other->setFocus();
    QApplication::processEvents();
    f.box->setPosition(c.start);
    target->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(f.box->position(), c.expected);
}

// An edit box at virtual top t has its inner area on rows t + 1 .. t + 19.
INSTANTIATE_TEST_SUITE_P(
    Moves, ScrollBoxFocus,
    ::testing::Values(FocusCase{"aboveMovesTopEdgeToInnerTop", 450, 16, 17},
                      FocusCase{"belowMovesBottomEdgeToInnerBottom", 0, 744, 429},
                      FocusCase{"inViewStays", 100, 200, 100},
                      FocusCase{"innerTopExactlyAtViewTop", 17, 16, 17},
                      FocusCase{"innerBottomExactlyAtViewBottom", 429, 744, 429},
                      FocusCase{"oneRowBelowView", 428, 744, 429},
                      FocusCase{"clampedAtTop", 300, 0, 1},
                      FocusCase{"clampedAtBottom", 0, 770, 450}),
    vandrelle::test::ByName{});

TEST(ScrollBox, FirstFocusOnActivationScrollsIntoView) {
    BoxFixture f;
    ReadOnlyEdit* first = f.edit(16);
    f.edit(40);
    f.box->setPosition(450);
    first->setFocus();
    f.show();
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(f.box->position(), 17);
}

TEST(ScrollBox, FocusComingBackScrollsNothing) {
    BoxFixture f;
    ReadOnlyEdit* edit = f.edit(16);
    f.box->setPosition(450);
    f.show();
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(f.box->position(), 17);

    // Keys moved the view away; the window then lost and regained activation, which
    // shows as the focus going to nothing and back to the same edit box.
    f.box->setPosition(300);
    emit qApp->focusChanged(edit, nullptr);
    emit qApp->focusChanged(nullptr, edit);
    EXPECT_EQ(f.box->position(), 300);

    // A dialog's button took the focus meanwhile: still the same edit box coming back.
    QWidget dialog;
    emit qApp->focusChanged(edit, &dialog);
    emit qApp->focusChanged(&dialog, edit);
    EXPECT_EQ(f.box->position(), 300);

    // The menu bar worked from the keyboard borrows the focus and gives it back.
    auto* menuBar = new QMenuBar(f.window.get());
    emit qApp->focusChanged(edit, menuBar);
    emit qApp->focusChanged(menuBar, edit);
    EXPECT_EQ(f.box->position(), 300);
}

TEST(ScrollBox, FocusFromAnotherControlOfTheWindowScrollsAgain) {
    BoxFixture f;
    ReadOnlyEdit* edit = f.edit(16);
    auto* outside = new ReadOnlyEdit(f.window.get());
    outside->setGeometry(0, 360, 100, 21);
    f.box->setPosition(450);
    f.show();
    edit->setFocus();
    QApplication::processEvents();
    f.box->setPosition(300);
    outside->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.box->position(), 300);
    edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.box->position(), 17);
}

TEST(ScrollBox, UpdatePaintsTheNewPositionAtOnce) {
    BoxFixture f;
    auto* panel = new QWidget(f.box->content());
    panel->setGeometry(8, 0, 289, 785);
    f.show();
    QApplication::processEvents();

    PaintCounter counter;
    panel->installEventFilter(&counter);
    // Each step of a glide paints before the next begins, with no event loop between.
    for (int step = 1; step <= 3; ++step) {
        f.box->setPosition(step * 10);
        f.box->Update();
        EXPECT_EQ(counter.paints, step);
    }
}

TEST(ScrollBox, TabScrollsOnlyThroughTheFocusRule) {
    BoxFixture f;
    std::vector<ReadOnlyEdit*> edits;
    for (int top : {16, 40, 400, 744}) {
        edits.push_back(f.edit(top));
    }
    f.box->setPosition(450);
    f.show();
    edits[0]->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(f.box->position(), 17);

    const std::vector<int> expected = {17, 85, 429, 17};
    for (int want : expected) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focused, &tab);
        QApplication::processEvents();
        EXPECT_EQ(f.box->position(), want);
    }
}

TEST(ScrollBox, KeysDoNotScrollTheBoxItself) {
    BoxFixture f;
    ReadOnlyEdit* edit = f.edit(200);
    f.show();
    edit->setFocus();
    QApplication::processEvents();
    const int before = f.box->position();
    for (auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(f.box->position(), before);
}
