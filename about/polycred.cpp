// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Unit Polycred: TPolyCredits, the credits animation control.

#include "about/polycred.h"

#include "toolkit/colors.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

namespace vandrelle {

namespace {

constexpr int Int16Max = std::numeric_limits<std::int16_t>::max();
constexpr int Int16Min = std::numeric_limits<std::int16_t>::min();

// Speeds are 1 .. 3 pixels per tick.
int randomSpeed(const RandomSource& random) {
    return random(3) + 1;
}

// One axis of a move: a coordinate below 0 goes back to 1 and is sent forward at a new
// speed, then one past `extent` goes back to extent - 1 and is sent backward.
int bounce(int position, std::int16_t& speed, int extent, const RandomSource& random) {
    if (position < 0) {
        position = 1;
        speed = static_cast<std::int16_t>(randomSpeed(random));
    }
    if (position > extent) {
        position = extent - 1;
        speed = static_cast<std::int16_t>(-randomSpeed(random));
    }
    return position;
}

} // namespace

RandomSource clockRandom() {
    const auto seed =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    auto engine =
        std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32)));
    return [engine](int n) {
        if (n <= 1) {
            return 0;
        }
        return std::uniform_int_distribution<int>(0, n - 1)(*engine);
    };
}

namespace polycred {

void randomiseVertex(Vertex& vertex, int width, int height, const RandomSource& random) {
    vertex.X = static_cast<std::int16_t>(random(width) + 1);
    vertex.Y = static_cast<std::int16_t>(random(height) + 1);
    const int d = random(4);
    const int signX = (d == 1 || d == 3) ? -1 : 1;
    const int signY = (d >= 2) ? -1 : 1;
    vertex.DX = static_cast<std::int16_t>(signX * randomSpeed(random));
    vertex.DY = static_cast<std::int16_t>(signY * randomSpeed(random));
}

void moveVertex(Vertex& vertex, int width, int height, const RandomSource& random) {
    // The horizontal tests before the vertical ones; a coordinate of exactly 0 or
    // exactly the width (height) passes them unchanged.
    vertex.X = static_cast<std::int16_t>(bounce(vertex.X + vertex.DX, vertex.DX, width, random));
    vertex.Y = static_cast<std::int16_t>(bounce(vertex.Y + vertex.DY, vertex.DY, height, random));
}

std::int16_t nextTextTop(std::int16_t textTop, int increment, int lineHeight, int lineCount,
                         int height) {
    const int top = textTop - increment;
    // Worked out in full width: a block taller than a 16-bit position can hold starts
    // again at the far end of the range instead of wrapping round to the bottom.
    const long long limit = -(static_cast<long long>(lineHeight) * lineCount + 10);
    if (top < limit || top < Int16Min) {
        return static_cast<std::int16_t>(std::min(height + 1, Int16Max));
    }
    return static_cast<std::int16_t>(top);
}

int centredX(int width, int textWidth) {
    const int twice = width - textWidth;
    // Floor division, so a negative odd difference rounds the same way as a positive one.
    const int lower = (twice >= 0) ? twice / 2 : -((-twice + 1) / 2);
    if (twice % 2 == 0) {
        return lower;
    }
    return (lower % 2 == 0) ? lower : lower + 1;
}

} // namespace polycred

TPolyCredits::TPolyCredits(QWidget* parent, RandomSource random)
    : QWidget(parent), random_(random ? std::move(random) : clockRandom()) {
    // The control paints every pixel of itself from FBuffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // Positions and the text top are 16-bit.
    setMaximumSize(Int16Max, Int16Max);
    fontColor_ = classic::white();
    polygonColors_ = {classic::blue(), classic::green(), classic::red(), classic::yellow(),
                      classic::purple()};
    SetIncrement(1);
    resize(width(), 100);
    resize(100, 100);
    RandomisePolygons();
}

TPolyCredits::~TPolyCredits() {
    timer_.stop();
    started_ = false;
}

void TPolyCredits::RandomisePolygons() {
    // The size is still 100 x 100 here, so every outline starts in the upper-left corner
    // of a control that its form makes larger afterwards, and spreads out from there.
    for (Polygon& polygon : FPolygons) {
        for (Vertex& vertex : polygon) {
            polycred::randomiseVertex(vertex, width(), height(), random_);
        }
    }
}

void TPolyCredits::SetNumberPolygons(int value) {
    if (started_ || value < 0 || value > MaxPolygons) {
        return;
    }
    numberPolygons_ = static_cast<std::int16_t>(value);
}

void TPolyCredits::SetCredits(const QStringList& lines) {
    credits_ = lines;
}

void TPolyCredits::SetBackground(const QColor& color) {
    if (color == background_) {
        return;
    }
    background_ = color;
    update();
}

void TPolyCredits::SetFontColor(const QColor& color) {
    fontColor_ = color;
}

QColor TPolyCredits::PolygonColor(int index) const {
    if (index < 0 || index >= MaxPolygons) {
        return {};
    }
    return polygonColors_[static_cast<std::size_t>(index)];
}

void TPolyCredits::SetPolygonColor(int index, const QColor& color) {
    if (index < 0 || index >= MaxPolygons) {
        return;
    }
    polygonColors_[static_cast<std::size_t>(index)] = color;
}

void TPolyCredits::SetStarted(bool value) {
    if (value) {
        StartTicks();
        FTextTop = static_cast<std::int16_t>(std::min(height() + 1, Int16Max));
        started_ = true;
    } else {
        timer_.stop();
        started_ = false;
    }
}

void TPolyCredits::StartTicks() {
    tickingHidden_ = !isVisible();
    if (!tickingHidden_) {
        timer_.start(TimerPeriodMs, this);
        return;
    }
    // Out of sight the steps draw nothing, and waking up for each of them would cost
    // more than the steps themselves: they are taken a second's worth at a time.
    hiddenClock_.start();
    hiddenSteps_ = 0;
    timer_.start(HiddenTimerPeriodMs, this);
}

void TPolyCredits::CatchUp() {
    const qint64 due = hiddenClock_.elapsed() / TimerPeriodMs;
    for (; hiddenSteps_ < due; ++hiddenSteps_) {
        Advance();
    }
}

void TPolyCredits::SetIncrement(int value) {
    if (value == increment_ || value < 1 || value > 5) {
        return;
    }
    increment_ = static_cast<std::int16_t>(value);
}

int TPolyCredits::LineHeight() const {
    const int pixels = font().pixelSize();
    return std::abs(pixels > 0 ? pixels : QFontInfo(font()).pixelSize());
}

void TPolyCredits::ResizeBuffer() {
    const QSize size(width(), height());
    if (FBuffer.size() != size) {
        FBuffer = QImage(size, QImage::Format_RGB32);
    }
}

void TPolyCredits::Advance() {
    const int w = width();
    const int h = height();
    for (int i = 0; i < numberPolygons_; ++i) {
        for (Vertex& vertex : FPolygons[static_cast<std::size_t>(i)]) {
            polycred::moveVertex(vertex, w, h, random_);
        }
    }
    FTextTop = polycred::nextTextTop(FTextTop, increment_, LineHeight(),
                                     static_cast<int>(credits_.size()), h);
}

void TPolyCredits::ComposeFrame() {
    const int w = width();
    const int h = height();
    ResizeBuffer();
    QPainter painter;
    if (FBuffer.isNull() || !painter.begin(&FBuffer)) {
        return;
    }
    painter.fillRect(QRect(0, 0, w, h), background_);

    // Later outlines lie over earlier ones.
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < numberPolygons_; ++i) {
        const Polygon& polygon = FPolygons[static_cast<std::size_t>(i)];
        painter.setPen(QPen(polygonColors_[static_cast<std::size_t>(i)], 1, Qt::SolidLine));
        const std::array<QPoint, 4> points = {
            QPoint(polygon[0].X, polygon[0].Y), QPoint(polygon[1].X, polygon[1].Y),
            QPoint(polygon[2].X, polygon[2].Y), QPoint(polygon[3].X, polygon[3].Y)};
        painter.drawPolygon(points.data(), static_cast<int>(points.size()));
    }

    const int lineCount = static_cast<int>(credits_.size());
    if (lineCount == 0) {
        return;
    }
    const int lineHeight = LineHeight();
    painter.setFont(font());
    painter.setPen(fontColor_);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(font(), &FBuffer);
    for (int k = 0; k < lineCount; ++k) {
        const QString& line = credits_[k];
        const int top = FTextTop + 3 + lineHeight * k;
        if (line.isEmpty() || top >= h || top + metrics.height() <= 0) {
            continue;
        }
        const int x = polycred::centredX(w, metrics.horizontalAdvance(line));
        painter.drawText(QPoint(x, top + metrics.ascent()), line);
    }
}

void TPolyCredits::Step() {
    Advance();
    // Out of sight the outlines and the text move on, but no frame is composed: the
    // paint that shows the control again gives the background, and the next step a
    // whole frame from wherever everything has got to.
    if (!isVisible()) {
        return;
    }
    ComposeFrame();
    // One copy of the finished frame to the screen.
    frameReady_ = true;
    repaint();
    frameReady_ = false;
}

void TPolyCredits::paintEvent(QPaintEvent* /*event*/) {
    if (!frameReady_) {
        ResizeBuffer();
        if (!FBuffer.isNull()) {
            FBuffer.fill(background_);
        }
    }
    frameReady_ = false;
    if (FBuffer.isNull()) {
        return;
    }
    QPainter painter(this);
    // The frame is a bitmap: a scaled screen enlarges it by whole pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, FBuffer);
}

void TPolyCredits::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    if (tickingHidden_) {
        CatchUp();
    } else {
        Step();
    }
}

void TPolyCredits::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again: the steps missed since the last second's worth are taken, and the
    // ticks go back to one a period, the next of them drawing a whole frame.
    if (!event->spontaneous() && started_ && tickingHidden_) {
        CatchUp();
        StartTicks();
    }
}

void TPolyCredits::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && started_ && !tickingHidden_) {
        StartTicks();
    }
}

void TPolyCredits::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TPolyCredits::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}

void TPolyCredits::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

} // namespace vandrelle
