// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Unit Polycred: TPolyCredits, the About box's hidden credits: drifting coloured
// outlines behind a block of text lines that scrolls upwards, drawn off-screen.

#include "toolkit/colors.h"

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

namespace vandrelle {

// Random(n): a uniformly distributed integer in 0 .. n - 1.
using RandomSource = std::function<int(int)>;

// A generator seeded from the clock, the control's own unless another is given.
[[nodiscard]] RandomSource clockRandom();

// One corner of an outline: its place in the control and its velocity in pixels per tick.
struct Vertex {
    std::int16_t X = 0;
    std::int16_t Y = 0;
    std::int16_t DX = 0;
    std::int16_t DY = 0;

    friend bool operator==(const Vertex&, const Vertex&) = default;
};

using Polygon = std::array<Vertex, 4>;
inline constexpr int MaxPolygons = 5;
using PolygonTable = std::array<Polygon, MaxPolygons>;

namespace polycred {

// Places a vertex anywhere in 1 .. width and 1 .. height with a random velocity of
// 1 .. 3 pixels per tick on each axis, in one of the four diagonal directions.
void randomiseVertex(Vertex& vertex, int width, int height, const RandomSource& random);

// Moves a vertex one tick and bounces it off the edges of a width x height area. A corner
// that lands exactly on an edge stays there with its velocity; one that has left the
// area is put one pixel back inside and sent away from that edge at a new speed.
void moveVertex(Vertex& vertex, int width, int height, const RandomSource& random);

// The top of the text block after one tick: it rises by `increment`, and once its last
// line has gone more than ten pixels past the top it starts again just below the bottom
// edge (height + 1).
[[nodiscard]] std::int16_t nextTextTop(std::int16_t textTop, int increment, int lineHeight,
                                       int lineCount, int height);

// Where a line `textWidth` pixels wide starts so that it stands centred in `width`:
// (width - textWidth) / 2, a half going to the even neighbour.
[[nodiscard]] int centredX(int width, int textWidth);

} // namespace polycred

// The credits animation: up to five coloured four-cornered outlines drift and bounce
// inside the control behind a block of text lines that rises from just below the bottom
// edge, each line centred on its own, and starts again once its last line has left the
// top. Every frame is composed in FBuffer and reaches the screen in one copy.
//
// A frame composed by a step is what the paint that the step asks for shows; any other
// paint (the control shown again, uncovered, or its background changed) shows the
// plain background until the next step draws a full frame.
//
// A running control that is hidden goes on stepping, so that its outlines and text are
// wherever they would be when it is shown again, but draws nothing, and takes its steps
// a second's worth at a time (HiddenTimerPeriodMs) instead of waking for each.
class TPolyCredits : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int NumberPolygons READ NumberPolygons WRITE SetNumberPolygons)
    Q_PROPERTY(QStringList Credits READ Credits WRITE SetCredits)
    Q_PROPERTY(QColor Background READ Background WRITE SetBackground)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(QColor Polygon1Color READ Polygon1Color WRITE SetPolygon1Color)
    Q_PROPERTY(QColor Polygon2Color READ Polygon2Color WRITE SetPolygon2Color)
    Q_PROPERTY(QColor Polygon3Color READ Polygon3Color WRITE SetPolygon3Color)
    Q_PROPERTY(QColor Polygon4Color READ Polygon4Color WRITE SetPolygon4Color)
    Q_PROPERTY(QColor Polygon5Color READ Polygon5Color WRITE SetPolygon5Color)
    Q_PROPERTY(bool Started READ Started WRITE SetStarted)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)

public:
    // The outlines are placed with `random` (a clock-seeded generator when empty), which
    // also chooses the new speeds of the corners that bounce.
    explicit TPolyCredits(QWidget* parent = nullptr, RandomSource random = {});
    ~TPolyCredits() override;

    static constexpr int TimerPeriodMs = 50;
    // While the control is out of sight its steps are taken in batches, this often.
    static constexpr int HiddenTimerPeriodMs = 1000;

    // Taken only while stopped and within 0 .. 5; any other write changes nothing.
    [[nodiscard]] int NumberPolygons() const { return numberPolygons_; }
    void SetNumberPolygons(int value);

    // The control's own list; writing copies the given lines into it.
    [[nodiscard]] const QStringList& Credits() const { return credits_; }
    [[nodiscard]] QStringList& Credits() { return credits_; }
    void SetCredits(const QStringList& lines);

    // A different colour is stored and repaints the control; the same one does nothing.
    [[nodiscard]] QColor Background() const { return background_; }
    void SetBackground(const QColor& color);

    // The colour the lines are drawn in; their face and size are the control's font.
    [[nodiscard]] QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& color);

    // Polygon i (from 0) is drawn in PolygonColor(i). Writes are stored, nothing repaints.
    [[nodiscard]] QColor PolygonColor(int index) const;
    void SetPolygonColor(int index, const QColor& color);
    [[nodiscard]] QColor Polygon1Color() const { return polygonColors_[0]; }
    [[nodiscard]] QColor Polygon2Color() const { return polygonColors_[1]; }
    [[nodiscard]] QColor Polygon3Color() const { return polygonColors_[2]; }
    [[nodiscard]] QColor Polygon4Color() const { return polygonColors_[3]; }
    [[nodiscard]] QColor Polygon5Color() const { return polygonColors_[4]; }
    void SetPolygon1Color(const QColor& color) { SetPolygonColor(0, color); }
    void SetPolygon2Color(const QColor& color) { SetPolygonColor(1, color); }
    void SetPolygon3Color(const QColor& color) { SetPolygonColor(2, color); }
    void SetPolygon4Color(const QColor& color) { SetPolygonColor(3, color); }
    void SetPolygon5Color(const QColor& color) { SetPolygonColor(4, color); }

    // Writing true (re)starts the ticks and sends the text back below the bottom edge;
    // the outlines go on from where they are. Writing false stops the ticks and leaves
    // the last frame on the screen until the next paint.
    [[nodiscard]] bool Started() const { return started_; }
    void SetStarted(bool value);

    // Pixels the text rises per tick: taken only when different and within 1 .. 5.
    [[nodiscard]] int Increment() const { return increment_; }
    void SetIncrement(int value);

    // One tick of the animation, as the timer runs it: move everything on, and, while
    // the control can be seen, compose the next frame into FBuffer and show it. A hidden
    // control draws nothing.
    void Step();

    // The pixel height of one credits line: the control font's character height.
    [[nodiscard]] int LineHeight() const;

    [[nodiscard]] std::int16_t TextTop() const { return FTextTop; }
    [[nodiscard]] const PolygonTable& Polygons() const { return FPolygons; }
    // Puts the outlines where a caller wants them (a demonstration, a check).
    void SetPolygons(const PolygonTable& polygons) { FPolygons = polygons; }
    // The frame last composed (or the background last painted) while the control
    // could be seen.
    [[nodiscard]] const QImage& Buffer() const { return FBuffer; }

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RandomisePolygons();
    // Starts the ticks: one a period while the control can be seen, else batches.
    void StartTicks();
    // Takes the steps that have fallen due out of sight.
    void CatchUp();
    void ResizeBuffer();
    // Moves the outlines and raises the text by one tick.
    void Advance();
    // Draws the frame of where everything stands now into FBuffer.
    void ComposeFrame();

    RandomSource random_;
    QStringList credits_;
    QImage FBuffer;
    QBasicTimer timer_;
    // While out of sight: since when the steps are counted, and how many were taken.
    bool tickingHidden_ = false;
    QElapsedTimer hiddenClock_;
    qint64 hiddenSteps_ = 0;
    PolygonTable FPolygons{};
    std::array<QColor, MaxPolygons> polygonColors_;
    QColor background_ = classic::black();
    QColor fontColor_;
    std::int16_t numberPolygons_ = 0;
    std::int16_t increment_ = 0;
    std::int16_t FTextTop = 0;
    bool started_ = false;
    // Set by a step just before it asks for the paint that copies its frame; the paint
    // consumes it. A paint that finds it clear shows the background alone.
    bool frameReady_ = false;
    bool pressed_ = false;
};

} // namespace vandrelle
