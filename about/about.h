// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "about/aboutlayout.h"
#include "sound/midiplayer.h"

#include <QDialog>
#include <QPoint>

#include <memory>

class QImage;

namespace vandrelle {

class BevelPanel;
class KeyStateTracker;
class Label3D;
class BitmapButton;
class Image;
class MediaPlayer;
class TPolyCredits;
class TTiledBitmap;

// The About box: the product's name and version on textured panels, closed with OK. A
// press on its second icon while F8 and Ctrl are held plays the music and starts the
// credits over the upper panel.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // `player` is the sequencer behind MediaPlayer1; FluidSynth's when none is given.
    // Nothing of it is loaded before the hidden trigger.
    explicit TAboutBox(QWidget* parent = nullptr, std::unique_ptr<MidiPlayer> player = {});
    ~TAboutBox() override;

    static constexpr int ClientWidth = aboutlayout::kBox.clientWidth;
    static constexpr int ClientHeight = aboutlayout::kBox.clientHeight;

    // The controls, as the form names them.
    BevelPanel* RzPanel1;
    TTiledBitmap* TiledBitmap1;
    Image* ProgramIcon;
    Label3D* ProductName;
    Label3D* ProductVersion;
    Image* Image1;
    TPolyCredits* PolyCredits1;
    BevelPanel* RzPanel2;
    TTiledBitmap* TiledBitmap2;
    BitmapButton* OKButton;
    MediaPlayer* MediaPlayer1;

    void FormCreate();
    void OKButtonClick();
    // Runs whenever the box closes, however it is closed.
    void FormClose();
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // RzPanel1 with the icons, the titles and the credits over them; RzPanel2 with the
    // button and the player.
    void buildUpperPanel(const QImage& texture);
    void buildLowerPanel(const QImage& texture, std::unique_ptr<MidiPlayer> player);

    KeyStateTracker* f8_ = nullptr; // a child of the box
};

} // namespace vandrelle

// The programs create the box by its form name.
using vandrelle::TAboutBox;
