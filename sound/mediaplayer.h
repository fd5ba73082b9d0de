// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sound/midiplayer.h"

#include <QAbstractButton>
#include <QBasicTimer>
#include <QString>
#include <QWidget>

#include <memory>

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
    void Open();
    // Starts the music from its beginning. Throws MediaError when nothing is open.
    void Play();
    void Stop();
    // Nothing happens when the device is not open.
    void Close();
    [[nodiscard]] bool IsOpen() const;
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

    std::unique_ptr<MidiPlayer> m_player;
    QString m_fileName;
    TDeviceType m_deviceType = TDeviceType::Sequencer;
    MediaButton* m_play;
    MediaButton* m_stop;
    QBasicTimer m_watch;
};

} // namespace vandrelle
