// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Centring a window by its frame: the client area is placed so that the frame, as
// well as it is known, stands in the middle of the screen's available area.

#include "toolkit/placement.h"

#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vandrelle;

namespace {

struct FrameCase {
    const char* name;
    QMargins frame;
};

class CentreOnScreen : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CentreOnScreen, PutsTheFramesMiddleOnTheScreensMiddle) {
    const QMargins frame = GetParam().frame;
    QWidget window;
    window.setFixedSize(298, 233);
    window.move(3, 5);
    centreOnScreen(window, frame);
    const QRect area = window.screen()->availableGeometry();
    const QRect outer = window.geometry().marginsAdded(frame);
    EXPECT_LE(qAbs(outer.center().x() - area.center().x()), 1);
    EXPECT_LE(qAbs(outer.center().y() - area.center().y()), 1);
    EXPECT_EQ(window.size(), QSize(298, 233));
    // Shown, it stays there: the position is the client area's own.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.geometry().marginsAdded(frame), outer);
}

INSTANTIATE_TEST_SUITE_P(All, CentreOnScreen,
                         ::testing::Values(FrameCase{"NoFrame", {}},
                                           // A 20-pixel title bar and thin borders: the client area
                                           // sits 10 pixels below the middle, not at it.
                                           FrameCase{"TitleBar", {4, 20, 4, 4}},
                                           // weston draws a shadow around an X window's frame.
                                           FrameCase{"WestonFrame", {38, 59, 38, 38}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameMargins, NoneBeforeTheWindowIsFramed) {
    QWidget window;
    window.resize(100, 50);
    EXPECT_TRUE(frameMargins(window).isNull());
}

} // namespace
