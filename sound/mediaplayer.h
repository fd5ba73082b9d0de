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

    [[nodiscard]] Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

// The media player control: a row of Play and Stop buttons over a MIDI sequencer. The
// buttons can be used only while a file is open. While the music plays, the control
// looks in on the sequencer now and then, so that the sound output is let go as soon as
// the music has ended.
//
// The sequencer gets ready (its sound bank is read into memory) on a thread of its own,
// once, at the first Open, so that the window never waits for it; everything else, and
// the control's own state, stays on the thread the control lives on.
class TMediaPlayer : public QWidget {
    Q_OBJECT
public:
    enum class TDeviceType { Sequencer };

    // `player` is the sequencer to drive; FluidSynth's, loaded at the first Open, when
    // none is given.
    explicit TMediaPlayer(QWidget* parent = nullptr, std::unique_ptr<MidiPlayer> player = {});
    ~TMediaPlayer() override;

    [[nodiscard]] QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    [[nodiscard]] TDeviceType DeviceType() const { return m_deviceType; }
    void SetDeviceType(TDeviceType type) { m_deviceType = type; }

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
    [[nodiscard]] bool IsOpening() const { return m_preparing; }
    // Whether the music holds the sound output.
    [[nodiscard]] bool IsPlaying() const;

    [[nodiscard]] MediaButton* playButton() const { return m_play; }
    [[nodiscard]] MediaButton* stopButton() const { return m_stop; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateButtons();
    void watchPlayback();
    void startPreparing();
    void finishPreparing(bool ready);

    std::unique_ptr<MidiPlayer> m_player;
    // Gets the sequencer ready; while it runs (m_preparing), the sequencer is its alone.
    std::thread m_preparation;
    bool m_preparing = false;
    // What to do once the sequencer is ready: the file to open, and whether to play it.
    std::optional<QString> m_pendingFile;
    bool m_pendingPlay = false;
    QString m_fileName;
    TDeviceType m_deviceType = TDeviceType::Sequencer;
    MediaButton* m_play;
    MediaButton* m_stop;
    QBasicTimer m_watch;
};

} // namespace vandrelle
