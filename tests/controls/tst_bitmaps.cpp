// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "resources/bitmaps.h"
#include "tests/support/case_name.h"
#include "tests/support/mapped.h"

#include <QImage>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using vandrelle::loadBitmap;

namespace {

struct PictureCase {
    const char* name;
    int width;
    int height;
    int colours; // palette size
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class Pictures : public ::testing::TestWithParam<PictureCase> {};

} // namespace

TEST_P(Pictures, LoadByNameWithTheirSizeAndPalette) {
    const PictureCase& c = GetParam();
    const QImage image = loadBitmap(c.name);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(c.width, c.height));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_LE(image.colorCount(), c.colours);
}

INSTANTIATE_TEST_SUITE_P(ByName, Pictures,
                         ::testing::Values(PictureCase{"QLLOGO", 128, 59, 16},
                                           PictureCase{"TORLOGO", 128, 59, 16},
                                           PictureCase{"HAVLOGO", 128, 59, 16},
                                           PictureCase{"TEXTURE", 300, 225, 256},
                                           PictureCase{"TRIGGER", 32, 32, 16}),
                         vandrelle::test::ByName{});

TEST(Pictures, UnknownNamesGiveNullImages) {
    for (const char* name : {"", "qllogo", "QLLOGO ", "ICON32", "NOSUCH"}) {
        EXPECT_TRUE(loadBitmap(name).isNull()) << name;
    }
}

TEST(Pictures, EveryCallGivesASeparateImage) {
    QImage a = loadBitmap("QLLOGO");
    const QImage b = loadBitmap("QLLOGO");
    a.fill(0);
    EXPECT_NE(a, b);
    EXPECT_EQ(b, loadBitmap("QLLOGO"));
}

TEST(Pictures, TextureHasNoSeamWhenTiled) {
    // Across the wrap the texture changes no more than it does between neighbours inside.
    const QImage t = loadBitmap("TEXTURE").convertToFormat(QImage::Format_RGB32);
    auto step = [&](int x0, int y0, int x1, int y1) {
        return std::abs(qGray(t.pixel(x0, y0)) - qGray(t.pixel(x1, y1)));
    };
    double inside = 0;
    double seam = 0;
    for (int y = 0; y < t.height(); ++y) {
        inside += step(t.width() / 2 - 1, y, t.width() / 2, y);
        seam += step(t.width() - 1, y, 0, y);
    }
    for (int x = 0; x < t.width(); ++x) {
        inside += step(x, t.height() / 2 - 1, x, t.height() / 2);
        seam += step(x, t.height() - 1, x, 0);
    }
    EXPECT_LT(seam, inside * 1.5);
}

TEST(Pictures, LoadWithoutImageFormatPlugins) {
    // The pictures are BMP files, which Qt reads itself: asked without the format
    // fixed, it loads every image format plugin installed (and libjpeg with one of
    // them) to ask each whether the file is its kind.
    for (const char* name : {"QLLOGO", "TEXTURE", "TRIGGER"}) {
        ASSERT_FALSE(loadBitmap(name).isNull()) << name;
    }
    ASSERT_FALSE(vandrelle::programIcon().isNull());
    EXPECT_EQ(mappedLines("/imageformats/"), std::vector<std::string>{});
}

TEST(Pictures, IconsHaveSeeThroughBackgrounds) {
    const QImage trigger = loadBitmap("TRIGGER");
    EXPECT_EQ(qAlpha(trigger.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(trigger.pixel(16, 16)), 255);

    const QIcon icon = vandrelle::programIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    const QImage big = icon.pixmap(32, 32).toImage();
    EXPECT_EQ(qAlpha(big.pixel(31, 0)), 0);
}
