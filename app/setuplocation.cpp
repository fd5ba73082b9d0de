// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/setuplocation.h"

#include "app/setupfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vandrelle {

std::string locateSetupFile() {
    if (setupNameInCurrentDirectory())
        return kSetupFileName;
    const QString name = QStringLiteral("vandrelle/") + QLatin1String(kSetupFileName);
    // The user's folder first, then the system's, in the order the variables give them.
    // A relative folder in them is no configuration folder: it would name a place under
    // whatever directory the program was started in.
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& folder : folders) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            return QFile::encodeName(path).toStdString();
    }
    return kSetupFileName;
}

} // namespace vandrelle
