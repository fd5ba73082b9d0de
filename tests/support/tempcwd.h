// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <fstream>
#include <string>

// A fresh temporary directory as the current directory while the object lives; the
// previous one is current again afterwards.
class InTempDir {
public:
    InTempDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~InTempDir() { QDir::setCurrent(previous_); }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;

    [[nodiscard]] QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Writes `bytes` as they stand into the file `name` of the directory.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(filePath(QString::fromStdString(name)).toStdString(), std::ios::binary)
            << bytes;
    }

private:
    QTemporaryDir dir_;
    QString previous_;
};
