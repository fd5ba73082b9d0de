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
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    void SetPicture(const QPixmap& picture);
    [[nodiscard]] const QPixmap& Picture() const { return m_picture; }
    void SetAutoSize(bool on);
    [[nodiscard]] bool AutoSize() const { return m_autoSize; }
    void SetCenter(bool on);
    [[nodiscard]] bool Center() const { return m_center; }
    void SetStretch(bool on);
    [[nodiscard]] bool Stretch() const { return m_stretch; }

signals:
    // A picture was given, as the class library's picture reports a change.
    void pictureChanged();
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitPicture();

    QPixmap m_picture;
    QPixmap m_stretched; // m_picture at the box's size, made again when that changes
    bool m_autoSize = false;
    bool m_center = false;
    bool m_stretch = false;
};

} // namespace vandrelle
