// vandrelle-view SOURCE: the main window with a disk image or a two-sector
// dump standing for BIOS drive 80h.

#include "app/forms.h"
#include "sectors/source.h"
#include "toolkit/style.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <string>
#include <vector>

using namespace vandrelle;

namespace {

constexpr const char* kUsage =
    "usage: vandrelle-view SOURCE\n"
    "Shows the main window with SOURCE standing for BIOS drive 80h: a two-sector dump\n"
    "(exactly 1024 bytes: sector 62, then 63), a raw disk image or a block device.\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> sources;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            sources.push_back(arg);
        }
    }
    if (sources.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& path = sources.front();

    int qtArgc = 1;
    vandrelle::prepareWholeScaling();
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Vandrelle"));
    vandrelle::applyClassicLook(app);

    // A source that cannot be read at all is said so, rather than shown as an
    // empty record.
    std::string error;
    auto disk = vandrelle::openSource(path, error);
    if (disk) {
        vandrelle::SectorBuffer probe{};
        if (!vandrelle::ReadSector(*disk, vandrelle::kFirstHiddenSector, probe)) {
            error = disk->error();
            disk.reset();
        }
    }
    if (!disk) {
        std::fprintf(stderr, "vandrelle-view: %s: %s\n", path.c_str(), error.c_str());
        QMessageBox::critical(
            nullptr, QStringLiteral("Vandrelle"),
            QStringLiteral("Cannot read %1: %2.")
                .arg(QString::fromLocal8Bit(path.c_str()), QString::fromLocal8Bit(error.c_str())));
        return 1;
    }

    return vandrelle::runForms(std::move(disk));
}
