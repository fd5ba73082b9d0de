// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/style.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The widgets are tested in-process without a display, in the programs' own look.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    vandrelle::applyClassicLook(app);
    return RUN_ALL_TESTS();
}
