#pragma once

class QApplication;
class QPalette;

namespace vandrelle {

// The grey classic palette: button face (192, 192, 192), white highlights, dark grey
// shadows, black text, navy selection.
[[nodiscard]] QPalette classicPalette();

// Gives the application a crisp classic look: the square, bevelled "Windows" style
// (Fusion where that is not built in) and the classic palette. Call once, after the
// application object exists.
void applyClassicLook(QApplication& app);

} // namespace vandrelle
