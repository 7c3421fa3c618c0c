/*
 * Decides how a pin looks and draws it: a pin and its state become a form and a colour, which the
 * paint functions put on the caller's painter. The palette is constant and nothing is remembered
 * between calls, so their order is free. Both paint functions save and restore the painter, so the
 * caller's pen, brush and hints survive.
 */
#include "Look.h"

#include <QPainter>

namespace lpt::ui::look {

using connector::Pin;

namespace {

const QColor kHigh(0x3C, 0xC8, 0x3C);
const QColor kLow(0x30, 0x30, 0x30);
const QColor kUnknown(0xC8, 0xC8, 0xC8);
const QColor kGroundRing(0x90, 0x90, 0x90);
const QColor kFault(0xE0, 0x00, 0x00);
const QColor kSocket(0xEC, 0xE8, 0xDC);
const QColor kSocketEdge(0x80, 0x80, 0x80);
const QColor kPost(0xC0, 0xC0, 0xC0);
const QColor kStatusText(0xFF, 0x00, 0x00);

} // namespace

Shape ShapeOf(const Pin& pin, const PinState& state) {
    // Ground wins over direction: such a pin stays a ring even if its state says output.
    if (pin.ground())
        return Shape::Ground;
    return state.output() ? Shape::Output : Shape::Input;
}

QColor Level(bool high) {
    return high ? kHigh : kLow;
}

QColor Socket() {
    return kSocket;
}

QColor SocketEdge() {
    return kSocketEdge;
}

QColor Post() {
    return kPost;
}

QColor Fill(const Pin& pin, const PinState& state) {
    if (pin.ground())
        return Qt::transparent;
    // The level counts only once known is set; until then the pin is light grey, not the dark of a
    // low one.
    return state.known ? Level(state.high) : kUnknown;
}

QColor Fault() {
    return kFault;
}

QColor StatusText() {
    return kStatusText;
}

// Just outside the shape, in its form, so a square stays a square.
void PaintFaultRing(QPainter& painter, const QRectF& rect, Shape shape) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kFault, 3));
    painter.setBrush(Qt::NoBrush);
    // The pen, 3 wide, straddles its path: 2.5 out, the stroke covers 1 to 4 outside rect.
    const QRectF ring = rect.adjusted(-2.5, -2.5, 2.5, 2.5);
    if (shape == Shape::Output)
        painter.drawRoundedRect(ring, 6, 6);
    else
        painter.drawEllipse(ring);
    painter.restore();
}

void PaintShape(QPainter& painter, const QRectF& rect, Shape shape, const QColor& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    switch (shape) {
    case Shape::Ground:
        painter.setPen(QPen(kGroundRing, 1.5));
        painter.drawEllipse(rect.adjusted(3, 3, -3, -3));
        break;
    case Shape::Output:
        painter.setPen(QPen(Qt::black, 2));
        // Inset by half the pen's width of 2, so the outline stays within rect.
        painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 4, 4);
        break;
    case Shape::Input:
        painter.setPen(QPen(Qt::black, 1));
        painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    painter.restore();
}

} // namespace lpt::ui::look
