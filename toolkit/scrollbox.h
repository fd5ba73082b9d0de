// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QPointer>
#include <QScrollArea>

namespace vandrelle {

// The scroll box: a one-pixel framed view onto a virtual plane (content()) that scrolls
// vertically only. Children of content() are placed in virtual coordinates. The position
// is always clamped to 0 .. range - view height; the scroll bar steps 8 pixels a line and
// one view height a page, and the view follows the thumb only on release. Whenever a
// widget inside the plane takes the focus, the view moves just enough to show that
// widget's inner area (inside its one-pixel border), with no margin; the focus coming
// back to the widget that already had it (the window reactivated, a dialog closed)
// scrolls nothing. Keys do not scroll the box by themselves: they stay with the focused
// widget and the window. When its window is first shown, the box already stands where
// the window's first activation will bring it, so the first frame shows what the focus
// will show.
class ScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollBox(QWidget* parent = nullptr);
    ~ScrollBox() override;

    [[nodiscard]] QWidget* content() const { return content_; }

    // Height of the virtual plane; negative ranges are ignored.
    void setVerticalRange(int range);
    [[nodiscard]] int verticalRange() const { return range_; }
    // Height of the part of the plane the view shows.
    [[nodiscard]] int viewHeight() const;
    [[nodiscard]] int maxPosition() const;

    [[nodiscard]] int position() const;
    void setPosition(int position);

    // Paints whatever is waiting in the view now, not at the next turn of the event loop.
    void Update();

    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const { return color_; }

    static constexpr int lineStep = 8;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void onFocusChanged(QWidget* old, QWidget* now);
    [[nodiscard]] QWidget* firstFocus() const;
    void scrollIntoView(QWidget* widget);
    void syncBar();
    void placeContent();

    QWidget* content_ = nullptr;
    int range_ = 0;
    QColor color_;
    QPointer<QWidget> lastFocus_;
    bool syncing_ = false;
    bool shown_ = false;
};

} // namespace vandrelle
