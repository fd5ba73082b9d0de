#include "toolkit/bevelpanel.h"

#include "toolkit/colors.h"

#include <QPainter>

namespace vandrelle {

namespace {

QRect insideFrameLines(QRect rect, BorderSides sides) {
    return rect.adjusted((sides & SideLeft) ? 1 : 0, (sides & SideTop) ? 1 : 0,
                         (sides & SideRight) ? -1 : 0, (sides & SideBottom) ? -1 : 0);
}

QRect insideBand(QRect rect, int width, BorderSides sides) {
    return rect.adjusted((sides & SideLeft) ? width : 0, (sides & SideTop) ? width : 0,
                         (sides & SideRight) ? -width : 0, (sides & SideBottom) ? -width : 0);
}

} // namespace

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent), m_color(classic::buttonFace()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BevelPanel::setBevelOuter(Bevel bevel) {
    m_outer = bevel;
    changed();
}

void BevelPanel::setBevelInner(Bevel bevel) {
    m_inner = bevel;
    changed();
}

void BevelPanel::setBorderWidth(int width) {
    if (width < 0) {
        return;
    }
    m_borderWidth = width;
    changed();
}

void BevelPanel::setBorderSides(BorderSides sides) {
    m_borderSides = sides & AllSides;
    changed();
}

void BevelPanel::setBevelSides(BorderSides sides) {
    m_bevelSides = sides & AllSides;
    changed();
}

void BevelPanel::setColor(const QColor& color) {
    m_color = color;
    update();
}

QRect BevelPanel::alignRect() const {
    QRect r = insideFrameLines(rect(), m_borderSides);
    r = insideBevel(r, m_outer, m_bevelSides);
    r = insideBand(r, m_borderWidth, AllSides);
    r = insideBevel(r, m_inner, m_bevelSides);
    return r.isValid() ? r : QRect(r.topLeft(), QSize(0, 0));
}

void BevelPanel::changed() {
    update();
    emit alignRectChanged();
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_color);
    QRect r = rect();
    if (m_borderSides) {
        p.setPen(classic::windowFrame());
        const QRect f = r.adjusted(0, 0, -1, -1);
        if (m_borderSides & SideLeft) {
            p.drawLine(f.topLeft(), f.bottomLeft());
        }
        if (m_borderSides & SideTop) {
            p.drawLine(f.topLeft(), f.topRight());
        }
        if (m_borderSides & SideRight) {
            p.drawLine(f.topRight(), f.bottomRight());
        }
        if (m_borderSides & SideBottom) {
            p.drawLine(f.bottomLeft(), f.bottomRight());
        }
        r = insideFrameLines(r, m_borderSides);
    }
    drawBevel(p, r, m_outer, m_bevelSides);
    r = insideBevel(r, m_outer, m_bevelSides);
    r = insideBand(r, m_borderWidth, AllSides);
    drawBevel(p, r, m_inner, m_bevelSides);
}

} // namespace vandrelle
