// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "resources/bitmaps.h"

#include <QPixmap>
#include <QString>

#include <array>

// The resources live in a static library: register them before the first lookup. This
// must stand outside any namespace.
static void initPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace vandrelle {

namespace {

struct Picture {
    std::string_view name;
    const char* file;
    bool keyed; // palette entry 0 is the transparency key
};

constexpr std::array pictures = {
    Picture{"QLLOGO", "qllogo.bmp", false},   Picture{"TORLOGO", "torlogo.bmp", false},
    Picture{"HAVLOGO", "havlogo.bmp", false}, Picture{"TEXTURE", "texture.bmp", false},
    Picture{"TRIGGER", "trigger.bmp", true},
};

QImage loadFile(const char* file, bool keyed) {
    static const bool registered = [] {
        initPictureResources();
        return true;
    }();
    Q_UNUSED(registered);
    QImage image(QStringLiteral(":/vandrelle/pictures/") + QLatin1String(file), "BMP");
    if (keyed && image.format() == QImage::Format_Indexed8 && image.colorCount() > 0) {
        image.setColor(0, qRgba(0, 0, 0, 0));
    }
    return image;
}

} // namespace

QImage loadBitmap(std::string_view name) {
    for (const Picture& p : pictures) {
        if (p.name == name) {
            return loadFile(p.file, p.keyed);
        }
    }
    return {};
}

QIcon programIcon() {
    QIcon icon;
    for (const char* file : {"icon32.bmp", "icon16.bmp"}) {
        const QImage image = loadFile(file, true);
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

} // namespace vandrelle
