// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/mediaplayer.h"

#include "modules/module.h"
#include "sound/moduleplayer.h"
#include "toolkit/bevel.h"
#include "toolkit/colors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPolygon>
#include <QTimerEvent>

#include <string>
#include <system_error>
#include <utility>

namespace vandrelle {

namespace {

// How often a playing sequencer is asked whether its music has ended: seldom enough to
// cost nothing, often enough that the output goes soon after the last note.
constexpr int WatchMilliseconds = 250;

// The file the sequencer is given for a name of the form. Whatever stands under a bare
// name in the current folder is the file, as it always was; only a name missing there is
// taken from the installed data, where a program started from the desktop's menu (in
// the home folder) finds it. A path, or a name found nowhere, goes on as it stands, and
// the sequencer says what is wrong with it.
QString fileToOpen(const QString& name) {
    const QFileInfo here(name);
    if (name.isEmpty() || name.contains(u'/') || here.exists() || here.isSymLink()) {
        return name;
    }
    std::string error;
    const std::string folder = dataDirectory(error);
    if (folder.empty()) {
        return name;
    }
    const QString installed = QDir(QFile::decodeName(folder.c_str())).filePath(name);
    return QFileInfo(installed).isFile() ? installed : name;
}

} // namespace

MediaButton::MediaButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setFocusPolicy(Qt::StrongFocus);
    setText(kind == Kind::Play ? QStringLiteral("Play") : QStringLiteral("Stop"));
}

void MediaButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, classic::buttonFace());
    // A black frame around a two-pixel bevel that flips while the button is held down.
    painter.setPen(classic::windowFrame());
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    const QRect inner = area.adjusted(1, 1, -1, -1);
    const bool down = isDown();
    if (down) {
        painter.setPen(classic::buttonShadow());
        painter.drawLine(inner.topLeft(), inner.topRight());
        painter.drawLine(inner.topLeft(), inner.bottomLeft());
    } else {
        drawBevel(painter, inner, Bevel::Raised);
        painter.setPen(classic::buttonShadow());
        const QRect second = inner.adjusted(1, 1, -1, -1);
        painter.drawLine(second.bottomLeft(), second.bottomRight());
        painter.drawLine(second.topRight(), second.bottomRight());
    }

    const bool enabled = isEnabled();
    const QPoint centre = area.center() + (down ? QPoint(1, 1) : QPoint(0, 0));
    QColor glyph;
    if (!enabled) {
        glyph = classic::buttonShadow();
    } else if (kind_ == Kind::Play) {
        glyph = QColor(0, 128, 0);
    } else {
        glyph = QColor(192, 0, 0);
    }
    const auto drawGlyph = [&](QPoint at, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        if (kind_ == Kind::Play) {
            QPolygon triangle;
            triangle << at + QPoint(-3, -5) << at + QPoint(3, 0) << at + QPoint(-3, 5);
            painter.drawPolygon(triangle);
        } else {
            painter.drawRect(QRect(at + QPoint(-4, -4), QSize(9, 9)));
        }
    };
    if (!enabled) {
        // Greyed out the classic way: a white copy one pixel down and right.
        drawGlyph(centre + QPoint(1, 1), classic::buttonHighlight());
    }
    drawGlyph(centre, glyph);
    if (hasFocus()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(3, 3, -4, -4));
    }
}

MediaPlayer::MediaPlayer(QWidget* parent, std::unique_ptr<MidiPlayer> player)
    : QWidget(parent), player_(player ? std::move(player) : std::make_unique<ModulePlayer>()),
      play_(new MediaButton(MediaButton::Kind::Play, this)),
      stop_(new MediaButton(MediaButton::Kind::Stop, this)) {
    // A press on a button reaches the device; what fails there is not reported.
    connect(play_, &QAbstractButton::clicked, this, [this] {
        try {
            Play();
        } catch (const MediaError&) {
        }
    });
    connect(stop_, &QAbstractButton::clicked, this, [this] { Stop(); });
    resize(57, 27);
    updateButtons();
}

MediaPlayer::~MediaPlayer() {
    // A sound bank half read cannot be put down: the control waits for the rest (a
    // moment; longer only for a sound server that takes its time to answer), so that no
    // thread outlives the sequencer it works on.
    if (preparation_.joinable()) {
        preparation_.join();
    }
}

void MediaPlayer::Open() {
    watch_.stop();
    const QString file = fileToOpen(fileName_);
    if (preparing_) {
        // The sequencer is still getting ready: this file opens then, and plays only if
        // asked to again.
        pendingFile_ = file;
        pendingPlay_ = false;
        return;
    }
    if (!player_->isPrepared()) {
        player_->close();
        pendingFile_ = file;
        pendingPlay_ = false;
        startPreparing();
        updateButtons();
        return;
    }
    try {
        player_->open(file);
    } catch (...) {
        updateButtons();
        throw;
    }
    updateButtons();
}

void MediaPlayer::startPreparing() {
    preparing_ = true;
    MidiPlayer* player = player_.get();
    try {
        preparation_ = std::thread([this, player] {
            bool ready = false;
            try {
                player->prepare();
                ready = true;
            } catch (...) {
                // No sound here: the file waiting to open stays closed.
            }
            // Back on the control's thread; a control destroyed meanwhile has waited
            // for this thread and drops the call.
            QMetaObject::invokeMethod(
                this, [this, ready] { finishPreparing(ready); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error& error) {
        preparing_ = false;
        pendingFile_.reset();
        throw MediaError(std::string("the sound cannot be got ready: ") + error.what());
    }
}

void MediaPlayer::finishPreparing(bool ready) {
    preparation_.join();
    preparing_ = false;
    const std::optional<QString> file = std::exchange(pendingFile_, std::nullopt);
    const bool play = std::exchange(pendingPlay_, false);
    if (ready && file) {
        try {
            player_->open(*file);
            if (play) {
                player_->play();
            }
        } catch (const MediaError&) {
            player_->close();
        }
    }
    watchPlayback();
    updateButtons();
}

void MediaPlayer::Play() {
    if (preparing_) {
        if (!pendingFile_) {
            throw MediaError("no music is open");
        }
        pendingPlay_ = true;
        return;
    }
    try {
        player_->play();
    } catch (...) {
        watchPlayback();
        throw;
    }
    watchPlayback();
}

void MediaPlayer::Stop() {
    if (preparing_) {
        pendingPlay_ = false;
        return;
    }
    player_->stop();
    watchPlayback();
}

void MediaPlayer::Close() {
    if (preparing_) {
        pendingFile_.reset();
        pendingPlay_ = false;
        return;
    }
    player_->close();
    watchPlayback();
    updateButtons();
}

bool MediaPlayer::IsOpen() const {
    return !preparing_ && player_->isOpen();
}

bool MediaPlayer::IsPlaying() const {
    return !preparing_ && player_->isPlaying();
}

void MediaPlayer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != watch_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    player_->update();
    watchPlayback();
}

void MediaPlayer::watchPlayback() {
    if (player_->isPlaying()) {
        if (!watch_.isActive()) {
            watch_.start(WatchMilliseconds, this);
        }
    } else {
        watch_.stop();
    }
}

void MediaPlayer::resizeEvent(QResizeEvent* /*event*/) {
    // The buttons share the width, the last one taking what is left over.
    const int first = width() / 2;
    play_->setGeometry(0, 0, first, height());
    stop_->setGeometry(first, 0, width() - first, height());
}

void MediaPlayer::updateButtons() {
    const bool open = IsOpen();
    play_->setEnabled(open);
    stop_->setEnabled(open);
}

} // namespace vandrelle
