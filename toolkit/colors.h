#pragma once

#include <QColor>

namespace vandrelle::classic {

// The classic desktop scheme the windows are drawn in.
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
inline QColor navy() {
    return {0, 0, 128};
}
inline QColor olive() {
    return {128, 128, 0};
}

} // namespace vandrelle::classic
