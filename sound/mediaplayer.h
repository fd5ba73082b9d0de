// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sound/midiplayer.h"

#include <QAbstractButton>
#include <QBasicTimer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <thread>

namespace vandrelle {

// One of the player's push buttons, with its glyph drawn in colour.
class MediaButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Play, Stop };
    MediaButton(Kind kind, QWidget* parent);

    [[nodiscard]] Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

// The media player control: a row of Play and Stop buttons over a MIDI sequencer. The
// buttons can be used only while a file is open. While the music plays, the control
// looks in on the sequencer now and then, so that the sound output is let go as soon as
// the music has ended.
//
// The sequencer gets ready (its sound bank is read into memory) on a thread of its own,
// once, at the first Open, so that the window never waits for it; everything else, and
// the control's own state, stays on the thread the control lives on.
class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    enum class Device { Sequencer };

    // `player` is the sequencer to drive; FluidSynth's, loaded at the first Open, when
    // none is given.
    explicit MediaPlayer(QWidget* parent = nullptr, std::unique_ptr<MidiPlayer> player = {});
    ~MediaPlayer() override;

    [[nodiscard]] QString FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    [[nodiscard]] Device DeviceType() const { return deviceType_; }
    void SetDeviceType(Device type) { deviceType_ = type; }

    // Opens FileName on the device, closing it first when open. A bare name is the file
    // of that name in the current folder when there is one there, and else the one in
    // the programs' installed data folder. Throws MediaError.
    //
    // While the device is not ready yet, Open returns at once and the file opens when
    // it is (IsOpening until then); a Play asked for meanwhile starts the music then. A
    // file or a device that fails then leaves the player closed, and nobody is told.
    void Open();
    // Starts the music from its beginning. Throws MediaError when nothing is open (or
    // about to be).
    void Play();
    void Stop();
    // Nothing happens when the device is not open. An Open still waiting is called off.
    void Close();
    [[nodiscard]] bool IsOpen() const;
    // Whether the device is still getting ready after an Open. Nothing is open then.
    [[nodiscard]] bool IsOpening() const { return preparing_; }
    // Whether the music holds the sound output.
    [[nodiscard]] bool IsPlaying() const;

    [[nodiscard]] MediaButton* playButton() const { return play_; }
    [[nodiscard]] MediaButton* stopButton() const { return stop_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateButtons();
    void watchPlayback();
    void startPreparing();
    void finishPreparing(bool ready);

    std::unique_ptr<MidiPlayer> player_;
    // Gets the sequencer ready; while it runs (preparing_), the sequencer is its alone.
    std::thread preparation_;
    bool preparing_ = false;
    // What to do once the sequencer is ready: the file to open, and whether to play it.
    std::optional<QString> pendingFile_;
    bool pendingPlay_ = false;
    QString fileName_;
    Device deviceType_ = Device::Sequencer;
    MediaButton* play_;
    MediaButton* stop_;
    QBasicTimer watch_;
};

} // namespace vandrelle
