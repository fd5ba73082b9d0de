// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/fluidplayer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <dlfcn.h>
#include <fluidsynth.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vandrelle {

namespace {

// FluidSynth reports through its log: a failed sound output is an ordinary event here
// (a machine without sound), so nothing reaches stderr but a panic. The last error is
// kept to explain a failed open.
std::mutex logMutex;
std::string lastFluidError;

void fluidLog(int level, const char* message, void* /*data*/) {
    if (level == FLUID_PANIC) {
        qWarning("FluidSynth: %s", message);
    }
    if (level == FLUID_PANIC || level == FLUID_ERR) {
        const std::lock_guard lock(logMutex);
        lastFluidError = message ? message : "";
    }
}

std::string takeFluidError() {
    const std::lock_guard lock(logMutex);
    std::string message;
    message.swap(lastFluidError);
    return message;
}

// The ALSA library, which FluidSynth's ALSA output loads, prints its own lines about a
// missing sound card; with no card that is the expected case, not news.
void quietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
               const char* /*format*/, ...) {}

void quietAlsaLibrary() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // Only the library FluidSynth brought along is told; none is loaded for it.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa) {
        return;
    }
    if (void* symbol = dlsym(alsa, "snd_lib_error_set_handler")) {
        reinterpret_cast<SetHandler>(symbol)(&quietAlsa);
    }
    dlclose(alsa);
}

// Once per process and before any settings object exists: quiet the log, and let
// FluidSynth know only the sound outputs that play to a device, never its file output.
void initialiseFluid() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, fluidLog, nullptr);
        }
        quietAlsaLibrary();
        std::vector<QByteArray> usable;
        for (const QString& name : FluidOptions::deviceAudioDrivers()) {
            QByteArray utf8 = name.toUtf8();
            const char* single[] = {utf8.constData(), nullptr};
            // Registering fails, changing nothing, for an output this build lacks.
            if (fluid_audio_driver_register(single) == FLUID_OK) {
                usable.push_back(std::move(utf8));
            }
        }
        std::vector<const char*> names;
        for (const QByteArray& name : usable) {
            names.push_back(name.constData());
        }
        names.push_back(nullptr);
        fluid_audio_driver_register(names.data());
        takeFluidError();
    });
}

constexpr int PeriodFrames = 512;

struct SettingsDeleter {
    void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};
using Settings = std::unique_ptr<fluid_settings_t, SettingsDeleter>;

// The synthesiser settings shared by the live player and the offline renderer.
Settings newSettings(int sampleRate) {
    initialiseFluid();
    Settings settings(new_fluid_settings());
    if (!settings) {
        throw MediaError("the synthesiser could not be set up");
    }
    fluid_settings_setnum(settings.get(), "synth.sample-rate", sampleRate);
    fluid_settings_setnum(settings.get(), "synth.gain", 0.5);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 1);
    // The sound bank's samples stay in ordinary, swappable memory.
    fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
    // FluidSynth's default of 64 frames wakes the output thread 690 times a second; at
    // 512 it costs a quarter of the processor time, and background music needs no
    // quicker answer.
    fluid_settings_setint(settings.get(), "audio.period-size", PeriodFrames);
    fluid_settings_setint(settings.get(), "audio.periods", 8);
    return settings;
}

QByteArray checkedMidiPath(const QString& fileName) {
    initialiseFluid();
    const QFileInfo info(fileName);
    if (!info.isFile()) {
        throw MediaError("the music file " + fileName.toStdString() + " does not exist");
    }
    // FluidSynth's player accepts any name and fails only later, silently, so the file
    // is checked here.
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    if (!fluid_is_midifile(path.constData())) {
        throw MediaError("the music file " + fileName.toStdString() + " is not a MIDI file");
    }
    return path;
}

bool isSoundfont(const QString& path) {
    // FluidSynth explains a file that is no sound bank on stderr unless its log is ours.
    initialiseFluid();
    return !path.isEmpty() && QFileInfo(path).isFile() &&
           fluid_is_soundfont(QFile::encodeName(path).constData());
}

struct SynthDeleter {
    void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};
using Synth = std::unique_ptr<fluid_synth_t, SynthDeleter>;

// The sound bank both the player and the renderer load.
QString requireSoundfont(const FluidOptions& options) {
    QString soundfont = findSoundfont(options);
    if (soundfont.isEmpty()) {
        throw MediaError("no General MIDI sound bank was found");
    }
    return soundfont;
}

// FluidSynth loads a sound bank's samples in an OpenMP parallel region, and the OpenMP
// run time keeps the team it starts for that, one idle thread per processor, for the rest
// of the run. Loaded by the calling thread alone, the bank leaves no thread behind; even
// the largest General MIDI bank takes only a moment longer.
class OneOpenMpThread {
public:
    OneOpenMpThread() {
        // Only the run time FluidSynth brought along is asked; none is loaded for it.
        library_ = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!library_) {
            return;
        }
        auto* get = reinterpret_cast<int (*)()>(dlsym(library_, "omp_get_max_threads"));
        set_ = reinterpret_cast<void (*)(int)>(dlsym(library_, "omp_set_num_threads"));
        if (get && set_) {
            threads_ = get();
            set_(1);
        }
    }
    ~OneOpenMpThread() {
        if (set_ && threads_ > 0) {
            set_(threads_);
        }
        if (library_) {
            dlclose(library_);
        }
    }
    OneOpenMpThread(const OneOpenMpThread&) = delete;
    OneOpenMpThread& operator=(const OneOpenMpThread&) = delete;

private:
    void* library_ = nullptr;
    void (*set_)(int) = nullptr;
    int threads_ = 0;
};

// A synthesiser without a sound bank yet: it costs next to nothing and plays silence.
Synth newSynth(fluid_settings_t* settings) {
    Synth synth(new_fluid_synth(settings));
    if (!synth) {
        throw MediaError("the synthesiser could not be started");
    }
    return synth;
}

void loadSoundfont(fluid_synth_t* synth, const QString& soundfont) {
    const OneOpenMpThread oneThread;
    if (fluid_synth_sfload(synth, QFile::encodeName(soundfont).constData(), 1) == FLUID_FAILED) {
        throw MediaError("the sound bank " + soundfont.toStdString() + " could not be loaded");
    }
}

// The first of `drivers` that opens, left chosen in `settings`; it is opened on the
// silence of `synth` and closed again at once. Throws MediaError when none opens.
QString findOutput(fluid_settings_t* settings, fluid_synth_t* synth, const QStringList& drivers) {
    takeFluidError();
    for (const QString& name : drivers) {
        if (name == QLatin1String("file")) {
            continue;
        }
        if (fluid_settings_setstr(settings, "audio.driver", name.toUtf8().constData()) !=
            FLUID_OK) {
            continue;
        }
        if (fluid_audio_driver_t* driver = new_fluid_audio_driver(settings, synth)) {
            delete_fluid_audio_driver(driver);
            return name;
        }
    }
    const std::string why = takeFluidError();
    throw MediaError("no sound output could be opened" + (why.empty() ? "" : ": " + why));
}

} // namespace

QStringList FluidOptions::defaultSoundfonts() {
    return {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2")};
}

QStringList FluidOptions::defaultAudioDrivers() {
    return {QStringLiteral("pulseaudio"), QStringLiteral("alsa")};
}

QStringList FluidOptions::deviceAudioDrivers() {
    return {QStringLiteral("pulseaudio"), QStringLiteral("pipewire"), QStringLiteral("alsa"),
            QStringLiteral("jack"),       QStringLiteral("sdl2"),     QStringLiteral("oss"),
            QStringLiteral("portaudio")};
}

QString findSoundfont(const FluidOptions& options) {
    for (const QString& path : options.soundfonts) {
        if (isSoundfont(path)) {
            return path;
        }
    }
    if (options.useFluidDefault) {
        const Settings settings = newSettings(44100);
        char* value = nullptr;
        if (fluid_settings_dupstr(settings.get(), "synth.default-soundfont", &value) == FLUID_OK &&
            value) {
            const QString path = QFile::decodeName(value);
            fluid_free(value);
            if (isSoundfont(path)) {
                return path;
            }
        }
    }
    return {};
}

// Made once and kept: the synthesiser with the sound bank in memory, and the sound
// output found for it. Torn down after the music that plays on it.
struct FluidSynthPlayer::Synthesiser {
    Settings settings;
    Synth synth;
    QString soundfont;
    QString driverName;
};

// The music while it plays. The sound output renders on a thread of its own, and that
// thread runs the player's timing: the output goes first, so that nothing calls into the
// player any more, then the player.
struct FluidSynthPlayer::Playback {
    fluid_audio_driver_t* driver = nullptr;
    fluid_player_t* player = nullptr;
    // When update() first saw the music at its end.
    std::optional<std::chrono::steady_clock::time_point> endedAt;

    Playback() = default;
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;
    ~Playback() {
        if (driver) {
            delete_fluid_audio_driver(driver);
        }
        if (player) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
    }
};

FluidSynthPlayer::FluidSynthPlayer(FluidOptions options) : options_(std::move(options)) {
    initialiseFluid();
}

FluidSynthPlayer::~FluidSynthPlayer() = default;

void FluidSynthPlayer::prepare() {
    if (synthesiser_) {
        return;
    }
    auto made = std::make_unique<Synthesiser>();
    made->soundfont = requireSoundfont(options_);
    made->settings = newSettings(44100);
    if (!options_.alsaDevice.isEmpty()) {
        fluid_settings_setstr(made->settings.get(), "audio.alsa.device",
                              options_.alsaDevice.toUtf8().constData());
    }
    // A machine without sound learns so before the bank is read into memory.
    made->synth = newSynth(made->settings.get());
    made->driverName = findOutput(made->settings.get(), made->synth.get(), options_.audioDrivers);
    loadSoundfont(made->synth.get(), made->soundfont);
    synthesiser_ = std::move(made);
}

bool FluidSynthPlayer::isPrepared() const {
    return synthesiser_ != nullptr;
}

void FluidSynthPlayer::open(const QString& fileName) {
    close();
    // A file that is not there costs no sound bank.
    QByteArray path = checkedMidiPath(fileName);
    prepare();
    midiPath_ = std::move(path);
}

void FluidSynthPlayer::play() {
    if (!isOpen()) {
        throw MediaError("no music is open");
    }
    // A fresh player for every start: the music begins at its first note whether it
    // was stopped, has finished or is still playing.
    playback_.reset();
    fluid_synth_t* synth = synthesiser_->synth.get();
    fluid_synth_system_reset(synth);
    auto playback = std::make_unique<Playback>();
    playback->player = new_fluid_player(synth);
    if (!playback->player ||
        fluid_player_add(playback->player, midiPath_.constData()) != FLUID_OK ||
        fluid_player_play(playback->player) != FLUID_OK) {
        throw MediaError("the music could not be started");
    }
    takeFluidError();
    playback->driver = new_fluid_audio_driver(synthesiser_->settings.get(), synth);
    if (!playback->driver) {
        const std::string why = takeFluidError();
        throw MediaError("the sound output could not be opened again" +
                         (why.empty() ? "" : ": " + why));
    }
    playback_ = std::move(playback);
}

void FluidSynthPlayer::stop() {
    playback_.reset();
}

void FluidSynthPlayer::close() {
    // The synthesiser and its sound bank stay for the next open.
    playback_.reset();
    midiPath_.clear();
}

bool FluidSynthPlayer::isOpen() const {
    return !midiPath_.isEmpty();
}

bool FluidSynthPlayer::isPlaying() const {
    return playback_ != nullptr;
}

void FluidSynthPlayer::update() {
    if (!playback_) {
        return;
    }
    if (fluid_player_get_status(playback_->player) == FLUID_PLAYER_PLAYING) {
        return;
    }
    // The file has ended; its last notes ring on until their voices fall silent, and a
    // note that never ends is cut after a few seconds.
    const auto now = std::chrono::steady_clock::now();
    if (!playback_->endedAt) {
        playback_->endedAt = now;
    }
    if (fluid_synth_get_active_voice_count(synthesiser_->synth.get()) == 0 ||
        now - *playback_->endedAt >= std::chrono::seconds(4)) {
        playback_.reset();
    }
}

QString FluidSynthPlayer::soundfont() const {
    return synthesiser_ ? synthesiser_->soundfont : QString();
}

QString FluidSynthPlayer::audioDriver() const {
    return synthesiser_ ? synthesiser_->driverName : QString();
}

std::size_t renderMidiToRaw(const QString& midiFile, const QString& rawFile,
                            const FluidOptions& options, int sampleRate, int maxSeconds) {
    const QByteArray midiPath = checkedMidiPath(midiFile);
    const QString soundfont = requireSoundfont(options);
    const Settings settings = newSettings(sampleRate);
    const QByteArray outPath = QFile::encodeName(rawFile);
    fluid_settings_setstr(settings.get(), "audio.file.name", outPath.constData());
    fluid_settings_setstr(settings.get(), "audio.file.type", "raw");
    fluid_settings_setstr(settings.get(), "audio.file.format", "s16");
    fluid_settings_setstr(settings.get(), "audio.file.endian", "little");
    // The player follows the samples rendered, not the clock, so the file renders as
    // fast as it can be computed.
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    const Synth synth = newSynth(settings.get());
    loadSoundfont(synth.get(), soundfont);

    fluid_player_t* player = new_fluid_player(synth.get());
    if (!player) {
        throw MediaError("the sequencer could not be started");
    }
    std::size_t frames = 0;
    fluid_file_renderer_t* renderer = nullptr;
    if (fluid_player_add(player, midiPath.constData()) == FLUID_OK &&
        fluid_player_play(player) == FLUID_OK) {
        renderer = new_fluid_file_renderer(synth.get());
    }
    if (renderer) {
        int period = PeriodFrames;
        fluid_settings_getint(settings.get(), "audio.period-size", &period);
        const auto limit =
            static_cast<std::size_t>(maxSeconds) * static_cast<std::size_t>(sampleRate);
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && frames < limit) {
            if (fluid_file_renderer_process_block(renderer) != FLUID_OK) {
                break;
            }
            frames += static_cast<std::size_t>(period);
        }
        delete_fluid_file_renderer(renderer);
    }
    fluid_player_stop(player);
    delete_fluid_player(player);
    if (!renderer) {
        throw MediaError("the music could not be rendered");
    }
    return frames;
}

} // namespace vandrelle
