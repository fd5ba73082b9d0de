// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What stands between starting the program and seeing its window: building
// TForm1 (setup file, both sector reads and decodes, the display stage) and
// painting it once, and building the About box the application makes next.
// Runs on the offscreen platform.

#include "about/about.h"
#include "app/mainunit.h"
#include "sectors/source.h"
#include "toolkit/style.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>

using namespace vandrelle;

namespace {

// A folder with the demo's setup file and a two-sector dump of an invented record.
class Scene {
public:
    Scene() {
        QFile setup(dir_.filePath(QStringLiteral("sysconf.dat")));
        if (!setup.open(QIODevice::WriteOnly) || setup.write("QL\r\nSCROLL\r\n") < 0)
            std::abort();
        setup.close();
        QByteArray record(1024, '\0');
        record.replace(0, 20, "Vandrelle 4100 Tower");
        // The first hard drive: cylinders (low byte first), heads, sectors per track.
        record.replace(0x050, 4, QByteArray::fromHex("1804103f"));
        QFile dump(dumpPath());
        if (!dump.open(QIODevice::WriteOnly) || dump.write(record) != record.size())
            std::abort();
        QDir::setCurrent(dir_.path());
    }
    [[nodiscard]] QString dumpPath() const { return dir_.filePath(QStringLiteral("record.bin")); }

private:
    QTemporaryDir dir_;
};

void BM_MainWindowToFirstFrame(benchmark::State& state) {
    Scene scene;
    const std::string path = scene.dumpPath().toStdString();
    QImage frame(632, 460, QImage::Format_RGB32);
    for (auto _ : state) {
        std::string error;
        TForm1 form(openSource(path, error));
        form.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_MainWindowToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_AboutBoxCreation(benchmark::State& state) {
    for (auto _ : state) {
        TAboutBox box(nullptr);
        benchmark::DoNotOptimize(&box);
    }
}
BENCHMARK(BM_AboutBoxCreation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyClassicLook(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
