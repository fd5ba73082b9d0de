// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/scrollbox.h"

#include "toolkit/colors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace vandrelle {

ScrollBox::ScrollBox(QWidget* parent) : QScrollArea(parent), color_(classic::buttonFace()) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette framePal = palette();
    framePal.setColor(QPalette::WindowText, classic::windowFrame());
    setPalette(framePal);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(false);
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);

    // The plane is a plain child of the viewport that this box moves itself, so the
    // scroll area's own widget handling (margins, aligning to a text cursor) never runs.
    content_ = new QWidget(viewport());
    content_->setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    setColor(color_);

    connect(qApp, &QApplication::focusChanged, this, &ScrollBox::onFocusChanged);
    syncBar();
}

ScrollBox::~ScrollBox() {
    // Destroying the plane's children moves the focus; this box must not hear of it
    // half torn down.
    disconnect(qApp, nullptr, this, nullptr);
}

int ScrollBox::viewHeight() const {
    return std::max(0, height() - 2 * frameWidth());
}

int ScrollBox::maxPosition() const {
    return std::max(0, range_ - viewHeight());
}

int ScrollBox::position() const {
    return verticalScrollBar()->value();
}

void ScrollBox::setVerticalRange(int range) {
    if (range < 0) {
        return;
    }
    range_ = range;
    syncBar();
}

void ScrollBox::setPosition(int position) {
    syncBar();
    verticalScrollBar()->setValue(std::clamp(position, 0, maxPosition()));
}

void ScrollBox::Update() {
    viewport()->repaint();
}

void ScrollBox::setColor(const QColor& color) {
    color_ = color;
    for (QWidget* w : {viewport(), content_}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, color);
        w->setPalette(pal);
    }
}

void ScrollBox::syncBar() {
    if (syncing_) {
        return;
    }
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    const int keep = bar->value();
    bar->setRange(0, maxPosition());
    bar->setSingleStep(lineStep);
    bar->setPageStep(std::max(1, viewHeight()));
    bar->setValue(std::clamp(keep, 0, maxPosition()));
    syncing_ = false;
    placeContent();
}

void ScrollBox::placeContent() {
    // The plane is as wide as the view, the vertical bar taken off when there is one.
    int width = this->width() - 2 * frameWidth();
    if (maxPosition() > 0 && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    }
    const QRect target(0, -position(), std::max(0, width), range_);
    if (content_->geometry() == target) {
        return;
    }
    const QSize old = content_->size();
    content_->setGeometry(target);
    if (!content_->isVisible() && old != target.size()) {
        // A hidden plane hears of its new size only when shown; children that follow
        // its size (a tiled background) need it now.
        QResizeEvent resized(target.size(), old);
        QCoreApplication::sendEvent(content_, &resized);
    }
}

void ScrollBox::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    syncBar();
}

void ScrollBox::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    syncBar();
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        // The activation that follows gives the focus to this widget and scrolls it
        // into view; doing that scroll now spares a first frame at the old position.
        // The focus change then finds it in view and scrolls nothing more.
        QWidget* first = firstFocus();
        if (first != nullptr && content_->isAncestorOf(first) && !window()->isActiveWindow()) {
            scrollIntoView(first);
        }
    }
}

QWidget* ScrollBox::firstFocus() const {
    // The widget an activated window gives the focus to: the one it last had, or else
    // the first in tab order that takes the focus by Tab.
    QWidget* top = window();
    if (QWidget* last = top->focusWidget()) {
        return last;
    }
    for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
            w->isVisibleTo(top)) {
            return w;
        }
    }
    return nullptr;
}

bool ScrollBox::viewportEvent(QEvent* event) {
    // The base class would hand the viewport's resizes to a widget of its own.
    if (event->type() == QEvent::Resize) {
        placeContent();
    }
    return QScrollArea::viewportEvent(event);
}

void ScrollBox::scrollContentsBy(int, int) {
    content_->move(0, -position());
}

bool ScrollBox::focusNextPrevChild(bool next) {
    // Tab moves the focus only; scrolling follows the focus change like any other.
    return QWidget::focusNextPrevChild(next);
}

void ScrollBox::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

void ScrollBox::onFocusChanged(QWidget*, QWidget* now) {
    if (now == nullptr) {
        // The window lost activation: the widget keeps its claim on the focus.
        return;
    }
    if (!content_->isAncestorOf(now)) {
        // Another control of this window took the focus, so coming back is a move of its
        // own. The menu bar borrows the focus only while it is worked from the keyboard
        // and other windows (dialogs, popup menus) leave this window's focus alone.
        if (now->window() == window() && qobject_cast<QMenuBar*>(now) == nullptr) {
            lastFocus_ = nullptr;
        }
        return;
    }
    if (now == lastFocus_) {
        return;
    }
    lastFocus_ = now;
    scrollIntoView(now);
}

void ScrollBox::scrollIntoView(QWidget* widget) {
    const QRect outer(widget->mapTo(content_, QPoint(0, 0)), widget->size());
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const int view = viewHeight();
    int target = position();
    if (inner.top() < target) {
        target = inner.top();
    } else if (inner.bottom() > target + view - 1) {
        target = inner.bottom() - view + 1;
    }
    setPosition(target);
}

} // namespace vandrelle
