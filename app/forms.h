#pragma once

// What both programs do once they have a disk standing for drive 80h: create the
// main window, then the About box, run the event loop until the window closes.

#include "about/about.h"
#include "app/mainunit.h"

#include <QApplication>

#include <memory>

namespace vandrelle {

inline int runForms(std::unique_ptr<DiskBackend> disk) {
    auto form = std::make_unique<TForm1>(std::move(disk));
    Form1 = form.get();
    auto aboutBox = std::make_unique<TAboutBox>(nullptr);
    form->setAboutBox(aboutBox.get());
    form->show();
    // Without a window manager nobody else would activate it, and the first
    // activation is what puts the focus on LModel.
    form->activateWindow();
    QApplication::exec();
    return 0;
}

} // namespace vandrelle
