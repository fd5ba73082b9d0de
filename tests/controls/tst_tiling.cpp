// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controls/dtmisc.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using vandrelle::TileBitmap;
using vandrelle::TileCopy;

namespace {

struct TilingCase {
    const char* name;
    int width;
    int height;
    std::vector<int> columnWidths; // left to right
    std::vector<int> rowHeights;   // top to bottom
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const TilingCase& c, std::ostream* os) {
    *os << c.name;
}

class Tiling : public ::testing::TestWithParam<TilingCase> {};

} // namespace

// The texture is 300 x 225; the areas are those of the windows' backgrounds and a few
// around the edges of the rule.
TEST_P(Tiling, RowsColumnsAndCutOffTiles) {
    const TilingCase& c = GetParam();
    const std::vector<TileCopy> copies = TileBitmap(c.width, c.height, 300, 225);
    ASSERT_EQ(copies.size(), c.columnWidths.size() * c.rowHeights.size());
    std::size_t i = 0;
    int y = 0;
    for (int th : c.rowHeights) {
        int x = 0;
        for (int tw : c.columnWidths) {
            SCOPED_TRACE("copy " + std::to_string(i));
            // Row by row from the top, left to right; each shows the bitmap's top left.
            EXPECT_EQ(copies[i].target, QPoint(x, y));
            EXPECT_EQ(copies[i].source, QRect(0, 0, tw, th));
            x += 300;
            ++i;
        }
        y += 225;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, Tiling,
    ::testing::Values(TilingCase{"mainWindow632x434", 632, 434, {300, 300, 32}, {225, 209}},
                      TilingCase{"virtualPlane599x785", 599, 785, {300, 299}, {225, 225, 225, 110}},
                      TilingCase{"aboutUpper271x151", 271, 151, {271}, {151}},
                      TilingCase{"aboutLower271x39", 271, 39, {271}, {39}},
                      TilingCase{"exactlyTwoByTwo600x450", 600, 450, {300, 300}, {225, 225}},
                      TilingCase{"exactlyOneTile", 300, 225, {300}, {225}},
                      TilingCase{"onePixelPastATile", 301, 226, {300, 1}, {225, 1}},
                      TilingCase{"zeroHigh", 632, 0, {300, 300, 32}, {0}},
                      TilingCase{"zeroBoth", 0, 0, {0}, {0}}),
    vandrelle::test::ByName{});

TEST(Tiling, NothingToCopyFromAnEmptyBitmap) {
    EXPECT_TRUE(TileBitmap(632, 434, 0, 225).empty());
    EXPECT_TRUE(TileBitmap(632, 434, 300, 0).empty());
    EXPECT_TRUE(TileBitmap(632, 434, -1, -1).empty());
}

TEST(Tiling, CopiesCoverTheAreaExactlyOnce) {
    // Odd sizes on both axes, a small bitmap: every pixel is covered by one copy only.
    const int w = 53;
    const int h = 31;
    std::vector<int> hits(static_cast<std::size_t>(w * h), 0);
    for (const TileCopy& t : TileBitmap(w, h, 7, 5)) {
        ASSERT_EQ(t.source.topLeft(), QPoint(0, 0));
        for (int y = 0; y < t.source.height(); ++y) {
            for (int x = 0; x < t.source.width(); ++x) {
                const int px = t.target.x() + x;
                const int py = t.target.y() + y;
                ASSERT_LT(px, w);
                ASSERT_LT(py, h);
                ++hits[static_cast<std::size_t>(py * w + px)];
            }
        }
    }
    for (int n : hits) {
        ASSERT_EQ(n, 1);
    }
}
