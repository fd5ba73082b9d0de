// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "resources/bitmaps.h"

#include <QImageReader>
#include <QPixmap>
#include <QString>

#include <array>
#include <cstddef>

// The resources live in a static library: register them before the first lookup. This
// must stand outside any namespace.
static void initPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace vandrelle {

namespace {

struct Picture {
    std::string_view name; // empty for the icon's pictures, which have no resource name
    const char* file;
    bool keyed; // palette entry 0 is the transparency key
};

constexpr std::array pictures = {
    Picture{"QLLOGO", "qllogo.bmp", false},   Picture{"TORLOGO", "torlogo.bmp", false},
    Picture{"HAVLOGO", "havlogo.bmp", false}, Picture{"TEXTURE", "texture.bmp", false},
    Picture{"TRIGGER", "trigger.bmp", true},  Picture{{}, "icon32.bmp", true},
    Picture{{}, "icon16.bmp", true},
};
constexpr std::size_t kIcon32 = 5;
constexpr std::size_t kIcon16 = 6;

QImage decode(const Picture& picture) {
    static const bool registered = [] {
        initPictureResources();
        return true;
    }();
    Q_UNUSED(registered);
    // Read as the BMP it is: the reader would otherwise load every image format plugin
    // installed to ask whether one of them wants it.
    QImageReader reader(QStringLiteral(":/vandrelle/pictures/") + QLatin1String(picture.file),
                        "BMP");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (picture.keyed && image.format() == QImage::Format_Indexed8 && image.colorCount() > 0) {
        image.setColor(0, qRgba(0, 0, 0, 0));
    }
    return image;
}

// Each picture is decoded once; every caller gets its own image, which shares the
// pixels until it is changed.
const QImage& picture(std::size_t index) {
    static std::array<QImage, pictures.size()> decoded;
    static std::array<bool, pictures.size()> done{};
    if (!done[index]) {
        decoded[index] = decode(pictures[index]);
        done[index] = true;
    }
    return decoded[index];
}

} // namespace

QImage loadBitmap(std::string_view name) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (!name.empty() && pictures[i].name == name) {
            return picture(i);
        }
    }
    return {};
}

QIcon programIcon() {
    QIcon icon;
    for (const std::size_t index : {kIcon32, kIcon16}) {
        const QImage& image = picture(index);
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

} // namespace vandrelle
