// vandrelle: the machine's own record, read from BIOS drive 80h, in the main window.

#include "app/forms.h"
#include "sectors/drive80.h"
#include "sectors/readreport.h"
#include "toolkit/style.h"
#include "udisks/udisks.h"

#include <QApplication>

using namespace vandrelle;

int main(int argc, char** argv) {
    // The program takes no arguments: Qt is given the program name only.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Vandrelle"));
    vandrelle::applyClassicLook(app);

    // A disk this user may not open is asked of UDisks2; the window stays
    // quiet either way, and stderr says why a disk could not be read.
    vandrelle::setDeviceOpener(vandrelle::openDeviceViaUDisks);
    return vandrelle::runForms(vandrelle::reportingReads("vandrelle", vandrelle::biosDrive80()));
}
