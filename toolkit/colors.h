// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

namespace vandrelle::classic {

// Every colour the windows are drawn in, in one place.

// The classic desktop scheme.
inline QColor buttonFace() {
    return {192, 192, 192};
}
inline QColor buttonHighlight() {
    return {255, 255, 255};
}
inline QColor buttonShadow() {
    return {128, 128, 128};
}
inline QColor darkShadow() {
    return {0, 0, 0};
}
inline QColor windowFrame() {
    return {0, 0, 0};
}
inline QColor activeCaption() {
    return {0, 0, 128};
}
// The lighter edge of a 3-D frame, between the highlight and the face.
inline QColor light3D() {
    return {223, 223, 223};
}
// Between the face and the shadow.
inline QColor midShadow() {
    return {160, 160, 160};
}
// Every other row of a list.
inline QColor alternateRow() {
    return {240, 240, 240};
}
// Behind a tooltip.
inline QColor infoBackground() {
    return {255, 255, 225};
}

// The class library's named colours the forms use.
inline QColor black() {
    return {0, 0, 0};
}
inline QColor white() {
    return {255, 255, 255};
}
inline QColor navy() {
    return {0, 0, 128};
}
inline QColor olive() {
    return {128, 128, 0};
}
inline QColor green() {
    return {0, 128, 0};
}
inline QColor purple() {
    return {128, 0, 128};
}
inline QColor red() {
    return {255, 0, 0};
}
inline QColor lime() {
    return {0, 255, 0};
}
inline QColor yellow() {
    return {255, 255, 0};
}
inline QColor blue() {
    return {0, 0, 255};
}
inline QColor fuchsia() {
    return {255, 0, 255};
}

} // namespace vandrelle::classic
