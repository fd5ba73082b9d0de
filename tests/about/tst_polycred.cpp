// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "about/polycred.h"
#include "tests/support/case_name.h"

#include <QApplication>
#include <QPaintEvent>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace vandrelle;

namespace {

// A random source that hands out the given values in turn (each taken modulo the n asked
// for) and records every n it was asked for.
struct Script {
    std::vector<int> values;
    // Counts calls and is never reset. The modulo in scripted() turns it into a position in
    // `values`, so a short list repeats for as long as numbers are asked for.
    std::size_t next = 0;
    std::vector<int> asked;
};

// The lambda holds its own shared_ptr, so the test can still read `asked` after handing the source
// over, and copies of the source go on with one sequence instead of each starting again.
RandomSource scripted(const std::shared_ptr<Script>& script) {
    return [script](int n) {
        script->asked.push_back(n);
        const int v =
            script->values.empty() ? 0 : script->values[script->next++ % script->values.size()];
        // n must not be zero. The modulo keeps the answer within 0 to n - 1 for non-negative
        // values, so a scripted 99 answers 99 for n = 100 but 0 for n = 3.
        return v % n;
    };
}

// The answer still depends on n: constant(1) gives 1 for n = 3, while constant(0) gives 0 for any
// n and so leads to the smallest positions and speeds.
RandomSource constant(int value) {
    return [value](int n) {
        return value % n;
    };
}

// Records what each paint put on the screen: the buffer right after the copy.
class RecordingCredits : public TPolyCredits {
public:
    using TPolyCredits::TPolyCredits;
    // One image for each paint event, oldest first. Tests clear it to leave out paints they did
    // not cause.
    std::vector<QImage> painted;

protected:
    // The base class must paint first, since the buffer is read for what that paint left in it.
    // copy() gives the record its own pixels, so later drawing into the control's buffer cannot
    // change it.
    void paintEvent(QPaintEvent* event) override {
        TPolyCredits::paintEvent(event);
        painted.push_back(Buffer().copy());
    }
};

// Stops at the first pixel that differs. An image without pixels gives true.
bool allOf(const QImage& image, QColor color) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != color) {
                return false;
            }
        }
    }
    return true;
}

QSet<QRgb> colours(const QImage& image) {
    QSet<QRgb> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Forcing the alpha byte to 0xff makes the values comparable with qRgb(), which gives
            // opaque colours, whatever the image format stores in that byte.
            found.insert(image.pixel(x, y) | 0xff000000u);
        }
    }
    return found;
}

// A control on a window that is shown, where its steps draw (a hidden control's do not).
class OnScreen {
public:
    // The control is created before the window is shown, so it becomes visible along with it; a
    // child added to a visible window would need its own show(). The wait is an EXPECT because
    // googletest's ASSERT macros return from the function, which a constructor does not allow.
    explicit OnScreen(RandomSource random)
        : credits_(new TPolyCredits(&window_, std::move(random))) {
        window_.resize(300, 200);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    TPolyCredits& operator*() { return *credits_; }
    TPolyCredits* operator->() { return credits_; }

private:
    // Must stay declared before credits_, whose initialiser takes this window's address as parent.
    // As the parent, the window also deletes the control, so credits_ is a plain pointer that
    // nobody else may delete.
    QWidget window_;
    TPolyCredits* credits_;
};

// Four corners of an upright rectangle, all moving one pixel right and down per tick.
Polygon movingBox(int left, int top, int right, int bottom) {
    // The casts are needed because narrowing an int to 16 bits inside braces does not compile.
    const auto v = [](int x, int y) {
        return Vertex{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1};
    };
    // The corners go round the rectangle, so neighbours in the list share a side and the left side
    // lies between the last corner and the first. Another order would make the outline cross
    // itself.
    return {v(left, top), v(right, top), v(right, bottom), v(left, bottom)};
}

} // namespace

TEST(PolyCreditsConstruction, StartsWithTheDocumentedValues) {
    TPolyCredits credits(nullptr, constant(0));
    EXPECT_EQ(credits.size(), QSize(100, 100));
    EXPECT_EQ(credits.NumberPolygons(), 0);
    EXPECT_TRUE(credits.Credits().isEmpty());
    EXPECT_EQ(credits.Background(), QColor(0, 0, 0));
    EXPECT_EQ(credits.FontColor(), QColor(255, 255, 255));
    EXPECT_EQ(credits.Polygon1Color(), QColor(0, 0, 255));
    EXPECT_EQ(credits.Polygon2Color(), QColor(0, 128, 0));
    EXPECT_EQ(credits.Polygon3Color(), QColor(255, 0, 0));
    EXPECT_EQ(credits.Polygon4Color(), QColor(255, 255, 0));
    EXPECT_EQ(credits.Polygon5Color(), QColor(128, 0, 128));
    EXPECT_FALSE(credits.Started());
    EXPECT_EQ(credits.Increment(), 1);
    EXPECT_EQ(credits.TextTop(), 0);
    // No frame has been drawn yet, so there is no buffer at all, not even a blank one of the
    // control's size.
    EXPECT_TRUE(credits.Buffer().isNull());
}

TEST(PolyCreditsConstruction, PlacesEveryCornerInsideTheFirstHundredPixels) {
    // Per corner: X from Random(100), Y from Random(100), the signs from Random(4), then
    // the two speeds from Random(3).
    auto script = std::make_shared<Script>();
    // Five values for five questions per corner, so the script is back at its start for each
    // corner and they all come out alike.
    script->values = {99, 0, 1, 2, 0};
    TPolyCredits credits(nullptr, scripted(script));

    // Five polygons of four corners with five questions each make 100. This has to be an ASSERT,
    // because the loop below indexes up to i + 4.
    ASSERT_EQ(script->asked.size(), 5u * 4u * 5u);
    for (std::size_t i = 0; i < script->asked.size(); i += 5) {
        EXPECT_EQ(script->asked[i], 100);
        EXPECT_EQ(script->asked[i + 1], 100);
        EXPECT_EQ(script->asked[i + 2], 4);
        EXPECT_EQ(script->asked[i + 3], 3);
        EXPECT_EQ(script->asked[i + 4], 3);
    }
    // Positions and speeds are the answer plus one: 99 gives X 100 and 0 gives Y 1. The sign
    // answer 1 means left and down, so the speed answers 2 and 0 become -3 and 1.
    const Vertex first = credits.Polygons()[0][0];
    EXPECT_EQ(first, (Vertex{100, 1, -3, 1}));
}

// The value d answers the question for the signs. An odd d turns X to the left, and a d of 2 or
// more turns Y upwards.
struct SignCase {
    const char* name;
    int d;
    int signX;
    int signY;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SignCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const SignCase& c, std::ostream* out) {
    *out << c.name;
}

class PolyCreditsSigns : public ::testing::TestWithParam<SignCase> {};

TEST_P(PolyCreditsSigns, ChoiceGivesTheDirection) {
    const SignCase& c = GetParam();
    auto script = std::make_shared<Script>();
    // 41 and 6 become the position 42, 7, and 1 and 2 become speeds of size 2 and 3. The two sizes
    // differ, so swapped axes would show up.
    script->values = {41, 6, c.d, 1, 2};
    Vertex vertex;
    polycred::randomiseVertex(vertex, 100, 100, scripted(script));
    EXPECT_EQ(vertex, (Vertex{42, 7, static_cast<std::int16_t>(c.signX * 2),
                              static_cast<std::int16_t>(c.signY * 3)}));
}

INSTANTIATE_TEST_SUITE_P(All, PolyCreditsSigns,
                         ::testing::Values(SignCase{"RightDown", 0, 1, 1},
                                           SignCase{"LeftDown", 1, -1, 1},
                                           SignCase{"RightUp", 2, 1, -1},
                                           SignCase{"LeftUp", 3, -1, -1}),
                         test::ByName{});

// Property writes: each row starts from a fresh control, optionally started, writes one
// value and reads the property back.
enum class Prop { NumberPolygons, Increment };

struct WriteCase {
    const char* name;
    Prop prop;
    int before; // written first while stopped (0 keeps the default)
    int runs;   // 0: never started, 1: running at the write, 2: started and stopped again
    int value;
    int expected;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class PolyCreditsWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PolyCreditsWrites, AcceptsOnlyWhatTheRuleAllows) {
    const WriteCase& c = GetParam();
    TPolyCredits credits(nullptr, constant(0));
    // A count of 0 can be written like any other, but an increment of 0 is refused, so for
    // Increment a 0 in `before` means no write and leaves the default of 1.
    if (c.prop == Prop::NumberPolygons) {
        credits.SetNumberPolygons(c.before);
    } else if (c.before != 0) {
        credits.SetIncrement(c.before);
    }
    // A row with runs 2 passes through both ifs, so the write meets a control that has run and is
    // stopped again.
    if (c.runs > 0) {
        credits.SetStarted(true);
    }
    if (c.runs > 1) {
        credits.SetStarted(false);
    }
    if (c.prop == Prop::NumberPolygons) {
        credits.SetNumberPolygons(c.value);
        EXPECT_EQ(credits.NumberPolygons(), c.expected);
    } else {
        credits.SetIncrement(c.value);
        EXPECT_EQ(credits.Increment(), c.expected);
    }
}

// While running, the polygon count is fixed but the increment can change. The two Beyond16Bits
// rows hold 65538 and 65539, which cut to 16 bits would be the acceptable 2 and 3; keeping the old
// value shows that the range is checked on the full int.
INSTANTIATE_TEST_SUITE_P(
    All, PolyCreditsWrites,
    ::testing::Values(WriteCase{"PolygonsSix", Prop::NumberPolygons, 3, 0, 6, 3},
                      WriteCase{"PolygonsMinusOne", Prop::NumberPolygons, 3, 0, -1, 3},
                      WriteCase{"PolygonsZero", Prop::NumberPolygons, 3, 0, 0, 0},
                      WriteCase{"PolygonsFive", Prop::NumberPolygons, 3, 0, 5, 5},
                      WriteCase{"PolygonsWhileRunning", Prop::NumberPolygons, 3, 1, 2, 3},
                      WriteCase{"PolygonsAfterStop", Prop::NumberPolygons, 3, 2, 2, 2},
                      WriteCase{"PolygonsBeyond16Bits", Prop::NumberPolygons, 3, 0, 65536 + 2, 3},
                      WriteCase{"IncrementZero", Prop::Increment, 0, 0, 0, 1},
                      WriteCase{"IncrementSix", Prop::Increment, 0, 0, 6, 1},
                      WriteCase{"IncrementFive", Prop::Increment, 0, 0, 5, 5},
                      WriteCase{"IncrementWhileRunning", Prop::Increment, 2, 1, 4, 4},
                      WriteCase{"IncrementBeyond16Bits", Prop::Increment, 2, 0, 65536 + 3, 2}),
    test::ByName{});

TEST(PolyCreditsWrites, CreditsAreCopiedIntoTheControlsOwnList) {
    TPolyCredits credits(nullptr, constant(0));
    QStringList lines{"one", "two"};
    credits.SetCredits(lines);
    // The caller's list is changed after the call, so a control that merely referred to it would
    // now report "changed".
    lines[0] = "changed";
    EXPECT_EQ(credits.Credits(), (QStringList{"one", "two"}));
    // A form loader fills the list in place.
    credits.Credits().append("three");
    EXPECT_EQ(credits.Credits().size(), 3);
}

// Bouncing: a corner is moved once in a 250 x 137 area; the random source always gives 1,
// so a new speed is 2.
struct BounceCase {
    const char* name;
    Vertex start;
    int width;
    int height;
    Vertex expected;
};

void PrintTo(const BounceCase& c, std::ostream* out) {
    *out << c.name;
}

class PolyCreditsBounce : public ::testing::TestWithParam<BounceCase> {};

TEST_P(PolyCreditsBounce, MovesAndBouncesOffTheEdges) {
    const BounceCase& c = GetParam();
    Vertex vertex = c.start;
    polycred::moveVertex(vertex, c.width, c.height, constant(1));
    EXPECT_EQ(vertex, c.expected);
}

// A corner strictly past an edge is put one pixel inside it and gets a new speed pointing back;
// the other axis just moves on. PastRight: 249 + 2 = 251 is beyond 250, so X becomes 249 with
// speed -2. Landing exactly on 0 or on the width or height is not past it. FarOutsideAfterShrink
// shows that one move brings back a corner however far out it is.
INSTANTIATE_TEST_SUITE_P(
    All, PolyCreditsBounce,
    ::testing::Values(BounceCase{"Inside", {10, 20, 3, -2}, 250, 137, {13, 18, 3, -2}},
                      BounceCase{"PastRight", {249, 50, 2, 1}, 250, 137, {249, 51, -2, 1}},
                      BounceCase{"PastLeft", {1, 50, -3, 1}, 250, 137, {1, 51, 2, 1}},
                      BounceCase{"PastTop", {50, 2, 1, -3}, 250, 137, {51, 1, 1, 2}},
                      BounceCase{"PastBottom", {50, 136, 1, 3}, 250, 137, {51, 136, 1, -2}},
                      BounceCase{"ExactlyZeroStays", {2, 2, -2, -2}, 250, 137, {0, 0, -2, -2}},
                      BounceCase{"ExactlyEdgeStays", {248, 135, 2, 2}, 250, 137, {250, 137, 2, 2}},
                      BounceCase{"PastCorner", {249, 136, 3, 3}, 250, 137, {249, 136, -2, -2}},
                      BounceCase{
                          "FarOutsideAfterShrink", {500, 300, 1, 1}, 250, 137, {249, 136, -2, -2}}),
    test::ByName{});

TEST(PolyCreditsBounce, NewSpeedsComeFromRandomThreeInTestOrder) {
    auto script = std::make_shared<Script>();
    // Both axes bounce here: X reaches -2 and Y reaches 139. X asks first and gets 0, so speed 1;
    // Y gets 2, so speed -3. Asked in the other order, the speeds would be 3 and -1.
    script->values = {0, 2};
    Vertex vertex{1, 136, -3, 3};
    polycred::moveVertex(vertex, 250, 137, scripted(script));
    EXPECT_EQ(script->asked, (std::vector<int>{3, 3}));
    EXPECT_EQ(vertex, (Vertex{1, 136, 1, -3}));
}

struct CentreCase {
    int width;
    int textWidth;
    int x;
};

std::string centreName(const CentreCase& c) {
    // googletest does not accept a minus sign in a test name, so -2 is spelt Minus2, as in
    // Width250Text253AtMinus2.
    const std::string x = c.x < 0 ? "Minus" + std::to_string(-c.x) : std::to_string(c.x);
    return "Width" + std::to_string(c.width) + "Text" + std::to_string(c.textWidth) + "At" + x;
}

void PrintTo(const CentreCase& c, std::ostream* out) {
    *out << centreName(c);
}

class PolyCreditsCentring : public ::testing::TestWithParam<CentreCase> {};

TEST_P(PolyCreditsCentring, HalvesGoToTheEvenNeighbour) {
    const CentreCase& c = GetParam();
    EXPECT_EQ(polycred::centredX(c.width, c.textWidth), c.x);
}

// 250 - 101 leaves 149, and 74.5 goes to 74; 250 - 103 leaves 147, and 73.5 goes to 74 as well.
// Text wider than the control starts left of it: -3 halves to -1.5 and gives -2. Truncating or
// always rounding up would fail some of these rows.
INSTANTIATE_TEST_SUITE_P(All, PolyCreditsCentring,
                         ::testing::Values(CentreCase{250, 101, 74}, CentreCase{250, 103, 74},
                                           CentreCase{250, 100, 75}, CentreCase{250, 0, 125},
                                           CentreCase{250, 250, 0}, CentreCase{250, 253, -2},
                                           CentreCase{250, 255, -2}, CentreCase{250, 301, -26},
                                           CentreCase{1, 0, 0}, CentreCase{3, 0, 2}),
                         [](const auto& info) { return centreName(info.param); });

// One call of nextTextTop() with a line height of 21 and a control height of 137, which the test
// fills in itself.
struct TopCase {
    const char* name;
    int top;
    int increment;
    int lines;
    int expected;
};

void PrintTo(const TopCase& c, std::ostream* out) {
    *out << c.name;
}

class PolyCreditsTextTop : public ::testing::TestWithParam<TopCase> {};

TEST_P(PolyCreditsTextTop, RisesAndStartsAgainBelowTheBottom) {
    const TopCase& c = GetParam();
    EXPECT_EQ(
        polycred::nextTextTop(static_cast<std::int16_t>(c.top), c.increment, 21, c.lines, 137),
        c.expected);
}

// The text starts again at 137 + 1 = 138. With 83 lines the lowest place kept is -(83 * 21 + 10) =
// -1753, and with no lines it is -10; one pixel further starts again. In the last row -32769 would
// still be above -(1600 * 21 + 10), but a 16-bit position cannot hold it, so the text starts again
// there too.
INSTANTIATE_TEST_SUITE_P(All, PolyCreditsTextTop,
                         ::testing::Values(TopCase{"FirstStep", 138, 1, 83, 137},
                                           TopCase{"ReachesLastKeptPlace", -1752, 1, 83, -1753},
                                           TopCase{"PastTheBlockStartsAgain", -1753, 1, 83, 138},
                                           TopCase{"FiveAtATime", 100, 5, 83, 95},
                                           TopCase{"FiveJumpsPastTheBlock", -1750, 5, 83, 138},
                                           TopCase{"EmptyListStillCycles", -10, 1, 0, 138},
                                           TopCase{"EmptyListKeepsMinusTen", -9, 1, 0, -10},
                                           // 1600 lines of 21 pixels do not fit a 16-bit position.
                                           TopCase{"BlockTallerThan16Bits", -32768, 1, 1600, 138}),
                         test::ByName{});

TEST(PolyCreditsText, OnePassOfTheAboutBoxCreditsTakes1892Steps) {
    TPolyCredits credits(nullptr, constant(0));
    credits.resize(250, 137);
    // A size in pixels fixes the line height at 21 whatever the screen's resolution, and the step
    // count depends on it.
    credits.setFont([] {
        QFont font("Liberation Sans");
        font.setPixelSize(21);
        return font;
    }());
    // Empty strings take up a line each, so 83 of them are as tall as 83 lines of text.
    credits.SetCredits(QStringList(83, QString()));
    credits.SetStarted(true);
    ASSERT_EQ(credits.TextTop(), 138);
    int steps = 0;
    // The loop tests after stepping because the text is already at 138. Timer events need the
    // event loop, which does not run here, so only these calls move the text. The bound of 5000
    // ends the test if 138 never comes back.
    do {
        credits.Step();
        ++steps;
    } while (credits.TextTop() != 138 && steps < 5000);
    // From 138 down to -1753 takes 1891 steps of one pixel, and one more step returns the text to
    // 138.
    EXPECT_EQ(steps, 1892);
    credits.SetStarted(false);
}

TEST(PolyCreditsText, StartingAgainSendsTheTextBelowButKeepsTheOutlines) {
    TPolyCredits credits(nullptr, constant(1));
    credits.resize(250, 137);
    credits.SetNumberPolygons(3);
    credits.SetStarted(true);
    credits.Step();
    credits.Step();
    const PolygonTable outlines = credits.Polygons();
    EXPECT_EQ(credits.TextTop(), 136);
    // Called without stopping first, so a second start counts as a restart even while running.
    credits.SetStarted(true);
    EXPECT_EQ(credits.TextTop(), 138);
    EXPECT_EQ(credits.Polygons(), outlines);
    credits.SetStarted(false);
}

TEST(PolyCreditsFrame, DrawsTheOutlinesInPolygonOrderAndColour) {
    OnScreen credits(constant(0));
    credits->resize(120, 90);
    PolygonTable boxes{};
    for (int i = 0; i < MaxPolygons; ++i) {
        // The left sides start at 10, 20, 30 and so on, and are drawn one pixel further right,
        // which gives the columns 11, 21, 31 and 41 read below at a height where the fifth box has
        // no side.
        boxes[static_cast<std::size_t>(i)] = movingBox(10 + 10 * i, 10, 15 + 10 * i, 80);
    }
    // The last outline covers the top edge of the first.
    boxes[4] = movingBox(5, 10, 60, 40);
    credits->SetPolygons(boxes);
    credits->SetNumberPolygons(5);
    credits->Step();

    const QImage& frame = credits->Buffer();
    ASSERT_EQ(frame.size(), QSize(120, 90));
    EXPECT_EQ(frame.pixelColor(0, 0), QColor(0, 0, 0));
    // Each box has moved one pixel right and down before it is drawn.
    EXPECT_EQ(frame.pixelColor(11, 60), credits->Polygon1Color());
    EXPECT_EQ(frame.pixelColor(21, 60), credits->Polygon2Color());
    EXPECT_EQ(frame.pixelColor(31, 60), credits->Polygon3Color());
    EXPECT_EQ(frame.pixelColor(41, 60), credits->Polygon4Color());
    // After its move the fifth box has its top side at y = 11 and crosses the first box's corner
    // there, so its colour shows that later polygons are drawn over earlier ones.
    EXPECT_EQ(frame.pixelColor(11, 11), credits->Polygon5Color());
    // The first box's lower left corner, 10, 80 before the move, lies beyond the fifth box and
    // keeps the first colour.
    EXPECT_EQ(frame.pixelColor(11, 81), credits->Polygon1Color());
}

TEST(PolyCreditsFrame, NoPolygonsDrawsOnlyTheBackground) {
    OnScreen credits(constant(0));
    credits->resize(60, 40);
    credits->SetBackground(QColor(10, 20, 30));
    credits->Step();
    EXPECT_TRUE(allOf(credits->Buffer(), QColor(10, 20, 30)));
}

TEST(PolyCreditsFrame, TextIsDrawnTransparentlyInItsLineBand) {
    OnScreen credits(constant(0));
    credits->resize(200, 80);
    QFont font("Liberation Sans");
    font.setPixelSize(20);
    font.setBold(true);
    credits->setFont(font);
    credits->SetFontColor(QColor(255, 255, 0));
    // The empty first line pushes the visible text to the second line, so the test also covers the
    // offset between lines.
    credits->SetCredits({"", "Wide line of text"});
    credits->SetIncrement(5);
    // A box whose left edge runs through the text's band, behind the letters.
    credits->SetPolygons({movingBox(99, 0, 150, 79)});
    credits->SetNumberPolygons(1);
    credits->SetStarted(true);
    // From 81 the text rises 5 pixels a step: after twelve steps the top is 21, and the
    // second line's band starts at 21 + 3 + 20.
    for (int i = 0; i < 12; ++i) {
        credits->Step();
    }
    // Stopping leaves both the text position and the last frame in place for the checks below.
    credits->SetStarted(false);
    ASSERT_EQ(credits->TextTop(), 21);
    const int bandTop = 21 + 3 + 20;
    const QImage& frame = credits->Buffer();
    // Starting from opposite extremes makes the ASSERT_LT below fail when no pixel has the font
    // colour.
    int left = frame.width();
    int right = -1;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            // Only pixels in the exact font colour count; blended ones at the edges of smoothed
            // letters are passed over.
            if (frame.pixelColor(x, y) == QColor(255, 255, 0)) {
                EXPECT_GE(y, bandTop);
                EXPECT_LT(y, bandTop + 25);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_LT(left, right);
    // Roughly centred; the glyphs' side bearings make the ink a little narrower.
    EXPECT_NEAR((left + right) / 2.0, 100.0, 3.0);
    // The outline and the background show between the letters.
    const QSet<QRgb> found = colours(frame.copy(0, bandTop, 200, 20));
    EXPECT_TRUE(found.contains(qRgb(0, 0, 255)));
    EXPECT_TRUE(found.contains(qRgb(0, 0, 0)));
}

TEST(PolyCreditsFrame, TheBufferIsKeptWhileTheSizeStays) {
    OnScreen credits(constant(0));
    credits->resize(50, 40);
    credits->Step();
    const qint64 first = credits->Buffer().cacheKey();
    credits->Step();
    // Qt keeps a serial number of the image data in the upper half of the key and a count of
    // changes in the lower half. Drawing alters the lower half, so only the upper one tells
    // whether the same image was reused.
    EXPECT_EQ(credits->Buffer().cacheKey() >> 32, first >> 32);
    credits->resize(60, 40);
    credits->Step();
    EXPECT_EQ(credits->Buffer().size(), QSize(60, 40));
}

TEST(PolyCreditsFrame, ZeroSizedControlStepsWithoutDrawing) {
    OnScreen credits(constant(0));
    credits->resize(0, 0);
    credits->SetNumberPolygons(5);
    credits->SetCredits({"text"});
    credits->SetStarted(true);
    credits->Step();
    credits->SetStarted(false);
    EXPECT_TRUE(credits->Buffer().isNull());
    // Starting puts the text at 0 + 1 = 1 and the step takes it to 0, so the step did its moving
    // although there was nothing to draw on.
    EXPECT_EQ(credits->TextTop(), 0);
}

class PolyCreditsPaint : public ::testing::Test {
protected:
    void SetUp() override {
        credits = std::make_unique<RecordingCredits>(nullptr, constant(0));
        credits->resize(80, 60);
        credits->SetBackground(QColor(0, 0, 64));
        credits->SetPolygons({movingBox(10, 10, 50, 40)});
        credits->SetNumberPolygons(1);
    }

    // Showing the window causes paints of its own. They are let through and then dropped, so that
    // the counts in the tests begin at zero.
    void showAndSettle() {
        credits->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(credits.get()));
        QApplication::processEvents();
        credits->painted.clear();
    }

    std::unique_ptr<RecordingCredits> credits;
};

TEST_F(PolyCreditsPaint, AStepShowsItsFrameAtOnce) {
    showAndSettle();
    credits->Step();
    // No events are processed between the step and this check, so the paint must happen inside
    // Step(); a merely scheduled one would not be recorded yet.
    ASSERT_EQ(credits->painted.size(), 1u);
    EXPECT_EQ(credits->painted.back(), credits->Buffer());
    EXPECT_EQ(credits->painted.back().pixelColor(11, 20), credits->Polygon1Color());
}

TEST_F(PolyCreditsPaint, APaintNoStepAskedForShowsTheBackground) {
    showAndSettle();
    // Puts a frame with an outline on the control first, so the plain background in the later
    // paint cannot be a leftover from before any step.
    credits->Step();
    credits->update();
    QApplication::processEvents();
    // One paint from the step and one from update(), which only takes effect once the events are
    // processed.
    ASSERT_EQ(credits->painted.size(), 2u);
    EXPECT_TRUE(allOf(credits->painted.back(), QColor(0, 0, 64)));
}

TEST_F(PolyCreditsPaint, ShownBeforeStartingShowsOnlyTheBackground) {
    credits->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(credits.get()));
    QApplication::processEvents();
    ASSERT_FALSE(credits->painted.empty());
    EXPECT_TRUE(allOf(credits->painted.back(), QColor(0, 0, 64)));
}

TEST_F(PolyCreditsPaint, HiddenStepsMoveEverythingOnButDrawNothing) {
    credits->SetCredits({"Credits"});
    showAndSettle();
    credits->Step();
    const QImage lastShown = credits->Buffer().copy();
    const Vertex corner = credits->Polygons()[0][0];
    const std::int16_t top = credits->TextTop();

    credits->hide();
    credits->painted.clear();
    for (int i = 0; i < 7; ++i) {
        credits->Step();
    }
    // The corner goes from 11, 11 to 18, 18, far from the edges of the 80 x 60 control, so no
    // bounce disturbs the count.
    EXPECT_EQ(credits->Polygons()[0][0], (Vertex{static_cast<std::int16_t>(corner.X + 7),
                                                 static_cast<std::int16_t>(corner.Y + 7), 1, 1}));
    // The control was never started, so the text began at 0 and is now at -8, still above the
    // point where it would start again from the bottom.
    EXPECT_EQ(credits->TextTop(), top - 7);
    EXPECT_TRUE(credits->painted.empty());
    EXPECT_EQ(credits->Buffer(), lastShown);
}

TEST_F(PolyCreditsPaint, ShownAgainItsFirstStepDrawsTheWholeFrame) {
    // Beside it, a control that never leaves the screen, with the same outlines and text.
    RecordingCredits steady(nullptr, constant(0));
    // The casts give both pointers one type, without which the braced list could not be looped
    // over.
    for (TPolyCredits* control :
         {static_cast<TPolyCredits*>(credits.get()), static_cast<TPolyCredits*>(&steady)}) {
        control->SetCredits({"Credits", "", "Vandrelle"});
    }
    steady.resize(credits->size());
    steady.SetBackground(credits->Background());
    steady.SetPolygons(credits->Polygons());
    steady.SetNumberPolygons(credits->NumberPolygons());
    steady.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&steady));
    showAndSettle();

    // Stepping the two in turn keeps their outlines and text at the same place, so a difference
    // between the frames can only come from having been hidden.
    const auto stepBoth = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            credits->Step();
            steady.Step();
        }
    };
    stepBoth(3);
    credits->hide();
    stepBoth(9);
    credits->painted.clear();
    credits->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(credits.get()));
    QApplication::processEvents();
    // Shown again, it first gives its background, then the step draws all of it.
    ASSERT_FALSE(credits->painted.empty());
    EXPECT_TRUE(allOf(credits->painted.back(), QColor(0, 0, 64)));
    stepBoth(1);
    // The nine hidden steps count in full: after thirteen steps the frame must match, pixel for
    // pixel, that of the control that drew all of them.
    EXPECT_EQ(credits->painted.back(), steady.painted.back());
    EXPECT_EQ(credits->painted.back().pixelColor(credits->Polygons()[0][0].X, 30),
              credits->Polygon1Color());
    // Background and outline make two colours, so a third shows that the text was drawn as well.
    EXPECT_GT(colours(credits->painted.back()).size(), 2);
}

TEST_F(PolyCreditsPaint, SameBackgroundSchedulesNoRepaintAnotherDoes) {
    showAndSettle();
    credits->SetBackground(QColor(0, 0, 64));
    QApplication::processEvents();
    EXPECT_TRUE(credits->painted.empty());

    credits->Step();
    credits->SetBackground(QColor(0, 64, 0));
    QApplication::processEvents();
    // The first paint is the step's own and the second comes from the new background. The second
    // shows no outline, as no step asked for it.
    ASSERT_EQ(credits->painted.size(), 2u);
    EXPECT_TRUE(allOf(credits->painted.back(), QColor(0, 64, 0)));
}

TEST(PolyCreditsTimer, RunsWhileHiddenAndStopsWhenToldTo) {
    TPolyCredits credits(nullptr, constant(0));
    credits.resize(50, 137);
    credits.SetStarted(true);
    credits.hide();
    // The ticks go on for a hidden control: the text keeps rising.
    EXPECT_TRUE(QTest::qWaitFor([&] { return credits.TextTop() < 136; }, 10000));
    EXPECT_TRUE(credits.Started());
    credits.SetStarted(false);
    const std::int16_t stoppedAt = credits.TextTop();
    QApplication::processEvents();
    EXPECT_EQ(credits.TextTop(), stoppedAt);
    EXPECT_FALSE(credits.Started());
}

// Counts the timer events that reach the control it watches.
struct TickCounter : QObject {
    int ticks = 0;
    // Runs before the control sees the event. Returning false passes the event on; true would
    // swallow the tick and stop the text.
    bool eventFilter(QObject*, QEvent* event) override {
        ticks += event->type() == QEvent::Timer ? 1 : 0;
        return false;
    }
};

TEST(PolyCreditsTimer, OutOfSightTheStepsGoOnASecondsWorthAtATime) {
    QWidget window;
    window.resize(300, 200);
    auto* credits = new TPolyCredits(&window, constant(0));
    credits->resize(250, 137);
    // The lines give the text a long way to rise before it starts again at 138. That jump would
    // make the differences in riseBy negative.
    credits->SetCredits(QStringList(83, QString()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    credits->SetStarted(true);
    TickCounter counter;
    credits->installEventFilter(&counter);
    // How far the text rises until it has risen by `pixels` at least (none on a timeout).
    const auto riseBy = [&](int pixels) {
        const std::int16_t from = credits->TextTop();
        counter.ticks = 0;
        const bool risen =
            QTest::qWaitFor([&] { return from - credits->TextTop() >= pixels; }, 20000);
        // Returns the real rise, which can exceed the one asked for when a single tick makes many
        // steps. Zero is left to mean a timeout, which the ASSERT_GT after each call catches.
        return risen ? from - credits->TextTop() : 0;
    };

    // In sight, a step of one pixel at every tick.
    int risen = riseBy(3);
    ASSERT_GT(risen, 0);
    EXPECT_EQ(counter.ticks, risen);
    // Out of sight the text rises on, with a tick for a second's worth of steps.
    credits->hide();
    risen = riseBy(45);
    ASSERT_GT(risen, 0);
    // At least ten steps per tick on average: a rise of 45 pixels allows four ticks at most, where
    // one step per tick would need 45.
    EXPECT_LE(counter.ticks * 10, risen);
    // Shown again, a step at every tick once more.
    credits->show();
    risen = riseBy(3);
    ASSERT_GT(risen, 0);
    EXPECT_EQ(counter.ticks, risen);
    credits->SetStarted(false);
}
