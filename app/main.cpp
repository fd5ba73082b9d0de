// vandrelle: the machine's own record, read from BIOS drive 80h, in the main window.

#include "app/forms.h"
#include "sectors/drive80.h"
#include "toolkit/style.h"

#include <QApplication>

using namespace vandrelle;

int main(int argc, char** argv) {
    // The program takes no arguments: Qt is given the program name only.
    int qtArgc = argc > 0 ? 1 : 0;
    vandrelle::prepareWholeScaling();
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Vandrelle"));
    vandrelle::applyClassicLook(app);

    return vandrelle::runForms(vandrelle::biosDrive80());
}
