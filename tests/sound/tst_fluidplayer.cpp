#include "sound/fluidplayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

using namespace vandrelle;

namespace {

// A Standard MIDI File of one track with one note, the smallest thing the sequencer takes.
QByteArray oneNoteMidi() {
    const QByteArray track = QByteArray::fromHex("00903c64"                // note on, middle C
                                                 "8360803c00"              // a quarter later, off
                                                 "00ff2f00");              // end of track
    QByteArray file = QByteArray::fromHex("4d546864000000060000000101e0"); // MThd, 480 tpq
    file += QByteArray::fromHex("4d54726b");
    const auto size = static_cast<std::uint32_t>(track.size());
    file += static_cast<char>(size >> 24);
    file += static_cast<char>(size >> 16);
    file += static_cast<char>(size >> 8);
    file += static_cast<char>(size);
    return file + track;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

struct OpenErrorCase {
    const char* name;
    const char* file;        // written into the temporary folder unless "missing"
    bool midi;               // the file holds a MIDI file, else some other bytes
    bool soundfontAvailable; // the system sound banks, or only one that is not there
    QStringList drivers;
};

void PrintTo(const OpenErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class FluidPlayerOpen : public ::testing::TestWithParam<OpenErrorCase> {};

TEST_P(FluidPlayerOpen, FailsWithAnErrorAndStaysClosed) {
    const OpenErrorCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString start = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    QString path = dir.filePath(QStringLiteral("SYSCONF.OBR"));
    if (QString::fromLatin1(c.file) != QLatin1String("missing")) {
        path = writeFile(dir, QString::fromLatin1(c.file),
                         c.midi ? oneNoteMidi() : QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16));
    }
    writeFile(dir, QStringLiteral("text.sf2"), "not a sound bank");
    FluidOptions options;
    if (!c.soundfontAvailable) {
        options.soundfonts = {dir.filePath("none.sf2"), dir.filePath("text.sf2")};
        options.useFluidDefault = false;
    }
    options.audioDrivers = c.drivers;
    FluidSynthPlayer player(options);

    EXPECT_THROW(player.open(QStringLiteral("SYSCONF.OBR")), MediaError);
    EXPECT_FALSE(player.isOpen());
    EXPECT_THROW(player.play(), MediaError);
    player.stop();
    player.close();
    // Nothing was written beside the music, whatever the outputs tried.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_LE(left.size(), 2) << left.join(", ").toStdString();
    ASSERT_TRUE(QDir::setCurrent(start));
}

INSTANTIATE_TEST_SUITE_P(
    All, FluidPlayerOpen,
    ::testing::Values(
        OpenErrorCase{"MissingFile", "missing", true, true, {"alsa"}},
        OpenErrorCase{"NotMidi", "SYSCONF.OBR", false, true, {"alsa"}},
        OpenErrorCase{"NoSoundfont", "SYSCONF.OBR", true, false, {"alsa"}},
        // The file output is never used, so with nothing else there is no sound output.
        OpenErrorCase{"OnlyTheFileOutput", "SYSCONF.OBR", true, true, {"file"}},
        OpenErrorCase{"NoOutputAtAll", "SYSCONF.OBR", true, true, {}},
        OpenErrorCase{"UnknownOutput", "SYSCONF.OBR", true, true, {"no-such-output"}}),
    [](const auto& info) { return info.param.name; });

TEST(FluidPlayerSoundfont, TakesTheFirstUsableBankOfTheList) {
    QTemporaryDir dir;
    const QString text = writeFile(dir, "text.sf2", "not a sound bank");
    FluidOptions options;
    options.soundfonts = {dir.filePath("none.sf2"), text, "/usr/share/sounds/sf2/TimGM6mb.sf2"};
    options.useFluidDefault = false;
    if (!QFile::exists(options.soundfonts.last())) {
        GTEST_SKIP() << "no TimGM6mb sound bank here";
    }
    EXPECT_EQ(findSoundfont(options), options.soundfonts.last());
    options.soundfonts.removeLast();
    EXPECT_TRUE(findSoundfont(options).isEmpty());
}

TEST(FluidPlayerLive, OpensWhereThereIsSoundAndOtherwiseFailsCleanly) {
    // With a sound device the music plays; without one open must fail, not hang.
    QTemporaryDir dir;
    const QString path = writeFile(dir, "tune.mid", oneNoteMidi());
    FluidSynthPlayer player;
    try {
        player.open(path);
    } catch (const MediaError&) {
        EXPECT_FALSE(player.isOpen());
        return;
    }
    EXPECT_TRUE(player.isOpen());
    EXPECT_NE(player.audioDriver(), QStringLiteral("file"));
    player.close();
}

TEST(FluidPlayerLive, PlaysStopsAndReopensOnASilentDevice) {
    // ALSA's null device takes the sound and throws it away, card or no card.
    QTemporaryDir dir;
    const QString path = writeFile(dir, "tune.mid", oneNoteMidi());
    FluidOptions options;
    options.audioDrivers = {"alsa"};
    options.alsaDevice = "null";
    FluidSynthPlayer player(options);
    try {
        player.open(path);
    } catch (const MediaError& error) {
        GTEST_SKIP() << "no ALSA null device here: " << error.what();
    }
    EXPECT_TRUE(player.isOpen());
    EXPECT_EQ(player.audioDriver(), QStringLiteral("alsa"));
    EXPECT_FALSE(player.soundfont().isEmpty());
    player.play();
    player.play();
    player.stop();
    player.stop();
    player.play();
    player.open(path);
    EXPECT_TRUE(player.isOpen());
    player.play();
    player.close();
    EXPECT_FALSE(player.isOpen());
    player.close();
    EXPECT_THROW(player.play(), MediaError);
}

TEST(FluidPlayerLive, PlayingAgainWhileTheMusicRunsIsSafe) {
    // The sound output's thread runs the player's timing: pressing Play again, at any
    // moment after the music has started, must not pull the player away beneath it.
    FluidOptions options;
    options.audioDrivers = {"alsa"};
    options.alsaDevice = "null";
    FluidSynthPlayer player(options);
    try {
        player.open(QStringLiteral(VANDRELLE_MUSIC_FILE));
    } catch (const MediaError& error) {
        GTEST_SKIP() << "no ALSA null device here: " << error.what();
    }
    for (int i = 0; i < 50; ++i) {
        player.play();
        // Let the output get into the new player at a different point each time.
        std::this_thread::sleep_for(std::chrono::microseconds(i % 7 * 300));
        if (i % 5 == 0) {
            player.stop();
        }
    }
    EXPECT_TRUE(player.isOpen());
    EXPECT_EQ(player.audioDriver(), QStringLiteral("alsa"));
    player.close();
}

TEST(FluidPlayerRender, TheCreditsMusicIsAboutOnePassLongAndNotSilent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FluidOptions options;
    if (findSoundfont(options).isEmpty()) {
        GTEST_SKIP() << "no General MIDI sound bank here";
    }
    const QString raw = dir.filePath("music.raw");
    const int rate = 22050;
    const std::size_t frames =
        renderMidiToRaw(QStringLiteral(VANDRELLE_MUSIC_FILE), raw, options, rate, 200);
    // One pass of the credits text takes about 95 seconds; the last notes ring on a little.
    EXPECT_GT(frames, std::size_t{90} * rate);
    EXPECT_LT(frames, std::size_t{105} * rate);

    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(static_cast<std::size_t>(bytes.size()), frames * 4);
    // Loudness of every ten-second stretch but the fading last one.
    const std::size_t window = std::size_t{10} * rate;
    int clipped = 0;
    for (std::size_t start = 0; start + window <= frames - window; start += window) {
        double sum = 0;
        for (std::size_t i = start * 2; i < (start + window) * 2; ++i) {
            const auto lo = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i)]);
            const auto hi = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i + 1)]);
            const auto sample = static_cast<std::int16_t>(lo | (hi << 8));
            sum += double(sample) * sample;
            clipped += (sample == 32767 || sample == -32768) ? 1 : 0;
        }
        const double rms = std::sqrt(sum / double(window * 2));
        EXPECT_GT(rms, 300.0) << "quiet from " << start / rate << " s";
    }
    EXPECT_LT(clipped, 100);
}

} // namespace
