// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The anchor of the start-up bench: the least a Qt Widgets program with a window like
// Vandrelle's does before its first frame. A main window with a 632 x 434 client area,
// a menu bar with one menu, and fifty line edits in the default style.

#include <QApplication>
#include <QGridLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.menuBar()
        ->addMenu(QStringLiteral("&File"))
        ->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    auto* fields = new QWidget;
    auto* grid = new QGridLayout(fields);
    for (int i = 0; i < 50; ++i) {
        auto* edit = new QLineEdit(QStringLiteral("Field %1").arg(i + 1));
        edit->setReadOnly(true);
        grid->addWidget(edit, i / 5, i % 5);
    }
    fields->setFixedSize(632, 434);
    window.setCentralWidget(fields);
    // The client area fixed, and the window with it: its menu bar comes on top.
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return QApplication::exec();
}
