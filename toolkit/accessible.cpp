// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "toolkit/accessible.h"

#include "toolkit/image.h"
#include "toolkit/label3d.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vandrelle {

namespace {

// Supplies Qt's accessibility framework with interfaces for two widget classes through a factory
// that goes by class name. A label's name falls back to its caption only while no accessible name
// has been set.
class Label3DAccessible : public QAccessibleWidget {
public:
    explicit Label3DAccessible(Label3D* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const Label3D*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* toolkitInterface(const QString& className, QObject* object) {
    // Qt also asks with the names of base classes, so a subclass can match here and the cast still
    // holds.
    if (className == QLatin1String(Label3D::staticMetaObject.className()))
        return new Label3DAccessible(static_cast<Label3D*>(object));
    if (className == QLatin1String(Image::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<Image*>(object), QAccessible::Graphic);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

void installToolkitAccessibility() {
    // The static's initialiser runs once, so repeated calls register the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(toolkitInterface);
        return true;
    }();
    static_cast<void>(installed);
}

} // namespace vandrelle
