#pragma once

// Stands in for the About box until about/about.h exists: an empty dialog
// captioned "About".

#include <QDialog>

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("About"));
        setFixedSize(298, 233);
    }
};
