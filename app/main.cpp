// vandrelle: the machine's own record, read from BIOS drive 80h, in the main window.

#include "about/about.h"
#include "app/mainunit.h"
#include "toolkit/style.h"

#include <QApplication>

using namespace vandrelle;

int main(int argc, char** argv) {
    // The program takes no arguments: Qt is given the program name only.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Vandrelle"));
    vandrelle::applyClassicLook(app);

    auto* form = new vandrelle::TForm1(vandrelle::biosDrive80());
    vandrelle::Form1 = form;
    auto* aboutBox = new TAboutBox(nullptr);
    form->setAboutBox(aboutBox);
    form->show();
    // Without a window manager nobody else would activate it, and the first
    // activation is what puts the focus on LModel.
    form->activateWindow();
    QApplication::exec();

    delete aboutBox;
    delete form;
    return 0;
}
