// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What both window programs do: start Qt in the program's look, and once they have a
// disk standing for drive 80h, create the main window, then the About box, and run the
// event loop until the window closes.

#include "about/about.h"
#include "app/cli.h"
#include "app/display.h"
#include "app/mainunit.h"
#include "app/sessionbus.h"
#include "toolkit/style.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <string>

namespace vandrelle {

// Qt for a window program, after selectDisplay: given the program's name only (Qt reads
// `qtArgc` for as long as the application lives), at whole-number scales, in the
// classic look, its windows named by the program's desktop entry `desktopId`, and
// starting no session bus of its own. The probe's connection goes once Qt has its own.
inline std::unique_ptr<QApplication>
startApplication(int& qtArgc, char** argv, const char* desktopId, X11ProbeConnection& probe) {
    forgoSessionBusAutolaunch();
    prepareWholeScaling();
    auto app = std::make_unique<QApplication>(qtArgc, argv);
    probe.release();
    QApplication::setApplicationName(QStringLiteral("Vandrelle"));
    nameDesktopEntry(QString::fromLatin1(desktopId));
    applyClassicLook(*app);
    relayKeyboardToModal();
    return app;
}

inline int runForms(std::unique_ptr<DiskBackend> disk) {
    // The two forms, held under the names their form descriptions give them for as
    // long as the event loop runs.
    const auto Form1 = std::make_unique<TForm1>(std::move(disk));
    // The box belongs to the window it blocks: the window system keeps it above that
    // window (transient for it on X11, its child on Wayland). The window owns it.
    auto* const AboutBox = new TAboutBox(Form1.get());
    Form1->setAboutBox(AboutBox);
    holdFixedSize(*Form1);
    holdFixedSize(*AboutBox);
    Form1->show();
    // Without a window manager nobody else would activate it, and the first
    // activation is what puts the focus on LModel.
    Form1->activateWindow();
    QApplication::exec();
    return 0;
}

// A SOURCE that cannot be read: one line on stderr, and the standard error box.
inline void reportUnreadableSource(const char* program, const std::string& path,
                                   const std::string& reason) {
    std::fputs(cli::sourceError(program, path, reason).c_str(), stderr);
    TForm1::showStandardErrorBox(
        QStringLiteral("Vandrelle"),
        QStringLiteral("Cannot read %1: %2.")
            .arg(QString::fromLocal8Bit(path.c_str()), QString::fromLocal8Bit(reason.c_str())));
}

} // namespace vandrelle
