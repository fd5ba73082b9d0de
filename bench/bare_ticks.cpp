// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The anchor of the hidden-credits bench: the least a Qt Widgets program costs that keeps
// a window open and a 50-millisecond timer ticking in a control that is hidden, doing
// nothing at each tick. The credits must go on stepping while hidden; this is what the
// ticks alone cost.

#include <QApplication>
#include <QBasicTimer>
#include <QTimerEvent>
#include <QWidget>

namespace {

class HiddenTicks : public QWidget {
public:
    explicit HiddenTicks(QWidget* parent) : QWidget(parent) {
        setVisible(false);
        timer_.start(50, this);
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != timer_.timerId()) {
            QWidget::timerEvent(event);
        }
    }

private:
    QBasicTimer timer_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare ticks"));
    window.resize(632, 434);
    new HiddenTicks(&window);
    window.show();
    return QApplication::exec();
}
