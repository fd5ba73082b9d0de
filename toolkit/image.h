// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace vandrelle {

// The class library's image control: shows a picture (see-through where the picture
// is), sized to it when AutoSize is on, centred or stretched in its box otherwise, and
// reports mouse presses with their button, modifiers and position.
class Image : public QWidget {
    Q_OBJECT
public:
    explicit Image(QWidget* parent = nullptr);

    void SetPicture(const QPixmap& picture);
    [[nodiscard]] const QPixmap& Picture() const { return picture_; }
    void SetAutoSize(bool on);
    [[nodiscard]] bool AutoSize() const { return autoSize_; }
    void SetCenter(bool on);
    [[nodiscard]] bool Center() const { return center_; }
    void SetStretch(bool on);
    [[nodiscard]] bool Stretch() const { return stretch_; }

signals:
    // A picture was given, as the class library's picture reports a change.
    void pictureChanged();
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitPicture();

    QPixmap picture_;
    QPixmap stretched_; // picture_ at the box's size, made again when that changes
    bool autoSize_ = false;
    bool center_ = false;
    bool stretch_ = false;
};

} // namespace vandrelle
