// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Centring a window by its frame: the client area is placed so that the frame, as
// well as it is known, stands in the middle of the screen's available area. The frame
// is in the screen's pixels and the window stands a whole number of Qt's pixels from
// the area's edge, so at a scale of s only every s-th screen pixel is reachable: the
// position must be the reachable one nearest the true middle.

#include "tests/support/case_name.h"
#include "toolkit/placement.h"

#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace vandrelle;

namespace {

// How far, in the screen's pixels, the frame's middle stands from the area's middle
// along one axis with the client `offset` Qt pixels from the area's edge.
double miss(int offset, int area, int client, int before, int after, double scale) {
    const double frameStart = offset * scale - before;
    const double frameEnd = (offset + client) * scale + after;
    return std::abs((frameStart + frameEnd) / 2 - area * scale / 2);
}

// The smallest miss of any position the client can take along that axis, found by
// trying each of them.
double nearestMiss(int area, int client, int before, int after, double scale) {
    double best = std::numeric_limits<double>::infinity();
    for (int offset = -area - client; offset <= 2 * area; ++offset)
        best = std::min(best, miss(offset, area, client, before, after, scale));
    return best;
}

// The client at `position` puts its frame as near the area's middle as any reachable
// position would, on both axes, and that is within half a Qt pixel.
void expectNearestToTheMiddle(QPoint position, QRect area, QSize client, QMargins frame,
                              double scale) {
    const double missX = miss(position.x() - area.x(), area.width(), client.width(), frame.left(),
                              frame.right(), scale);
    const double missY = miss(position.y() - area.y(), area.height(), client.height(), frame.top(),
                              frame.bottom(), scale);
    EXPECT_NEAR(missX,
                nearestMiss(area.width(), client.width(), frame.left(), frame.right(), scale), 1e-9)
        << "x " << position.x();
    EXPECT_NEAR(missY,
                nearestMiss(area.height(), client.height(), frame.top(), frame.bottom(), scale),
                1e-9)
        << "y " << position.y();
    EXPECT_LE(missX, scale / 2 + 1e-9);
    EXPECT_LE(missY, scale / 2 + 1e-9);
}

struct PositionCase {
    const char* name;
    QRect area; // Qt's pixels
    QSize client;
    QMargins frame; // the screen's pixels
    double scale;
};

void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << c.name;
}

class CentredClientPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(CentredClientPosition, IsTheReachableOneNearestTheFramesMiddle) {
    const PositionCase& c = GetParam();
    expectNearestToTheMiddle(centredClientPosition(c.area, c.client, c.frame, c.scale), c.area,
                             c.client, c.frame, c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    All, CentredClientPosition,
    ::testing::Values(
        PositionCase{"NoFrameAt1x", {0, 0, 1024, 768}, {632, 453}, {}, 1},
        // openbox with an 18-pixel title bar and 1-pixel borders: the main window at 2x
        // stands at 324 screen pixels, where rounding each side to Qt's pixels gave 322.
        PositionCase{"OpenboxTitle18At2x", {0, 0, 1024, 768}, {632, 453}, {1, 18, 1, 1}, 2},
        PositionCase{"OpenboxTitle18At1x", {0, 0, 2048, 1536}, {632, 453}, {1, 18, 1, 1}, 1},
        PositionCase{"OpenboxTitle20At2x", {0, 0, 1024, 768}, {298, 233}, {1, 20, 1, 1}, 2},
        // Sides of both parities, unequal left and right.
        PositionCase{"OddSidesAt2x", {0, 0, 1024, 768}, {298, 233}, {3, 21, 1, 5}, 2},
        PositionCase{"OddSidesAt3x", {0, 0, 640, 480}, {298, 233}, {3, 21, 1, 5}, 3},
        PositionCase{"EvenSidesAt3x", {0, 0, 640, 480}, {298, 233}, {4, 22, 2, 4}, 3},
        PositionCase{"OddSidesAt4x", {0, 0, 512, 384}, {298, 233}, {5, 27, 5, 5}, 4},
        // A side larger than the scale, and one that is not a multiple of it.
        PositionCase{"WestonFrameAt2x", {0, 0, 1024, 768}, {298, 233}, {38, 59, 38, 38}, 2},
        PositionCase{"WestonFrameAt3x", {0, 0, 640, 480}, {298, 233}, {38, 59, 38, 38}, 3},
        // An area that does not start at the screen's corner (a panel above it) and is
        // odd in both directions.
        PositionCase{"PanelAboveAt2x", {0, 14, 1023, 753}, {632, 453}, {1, 19, 1, 1}, 2},
        PositionCase{"PanelLeftAt3x", {23, 0, 601, 453}, {298, 233}, {2, 17, 2, 2}, 3},
        // A client larger than the area still has its frame's middle on the area's.
        PositionCase{"LargerThanTheAreaAt2x", {0, 0, 400, 300}, {632, 453}, {1, 18, 1, 1}, 2}),
    test::ByName{});

TEST(CentredClientPosition, TheOpenboxCaseAt2xStandsAtTheNearestEvenPixel) {
    // The frame's true top is at (1536 - (906 + 18 + 1)) / 2 = 305.5, the client's at
    // 323.5 screen pixels: 161.75 of Qt's, reachable at 162 (324) but not at 161 (322).
    EXPECT_EQ(centredClientPosition({0, 0, 1024, 768}, {632, 453}, {1, 18, 1, 1}, 2),
              QPoint(196, 162));
}

struct FrameCase {
    const char* name;
    QMargins frame; // the screen's pixels
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class CentreOnScreen : public ::testing::TestWithParam<FrameCase> {};

// The real window on the real screen, at whatever scale the test runs (ctest runs it at
// 1x and at 2x).
TEST_P(CentreOnScreen, PutsTheFramesMiddleOnTheScreensMiddle) {
    const QMargins frame = GetParam().frame;
    QWidget window;
    window.setFixedSize(298, 233);
    window.move(3, 5);
    centreOnScreen(window, frame);
    const QRect area = window.screen()->availableGeometry();
    expectNearestToTheMiddle(window.geometry().topLeft(), area, window.size(), frame,
                             window.screen()->devicePixelRatio());
    EXPECT_EQ(window.size(), QSize(298, 233));
    // Shown, it stays there: the position is the client area's own.
    const QRect placed = window.geometry();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.geometry(), placed);
}

INSTANTIATE_TEST_SUITE_P(All, CentreOnScreen,
                         ::testing::Values(FrameCase{"NoFrame", {}},
                                           // A 20-pixel title bar and thin borders: the client area
                                           // sits 10 pixels below the middle, not at it.
                                           FrameCase{"TitleBar", {4, 20, 4, 4}},
                                           // openbox's title bar over a 1-pixel border: an odd
                                           // difference of top and bottom.
                                           FrameCase{"OddTitleBar", {1, 18, 1, 1}},
                                           // weston draws a shadow around an X window's frame.
                                           FrameCase{"WestonFrame", {38, 59, 38, 38}}),
                         test::ByName{});

TEST(FrameMargins, NoneBeforeTheWindowIsFramed) {
    QWidget window;
    window.resize(100, 50);
    EXPECT_TRUE(frameMargins(window).isNull());
}

} // namespace
