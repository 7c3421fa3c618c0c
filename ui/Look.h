#pragma once

// The colours and shapes both windows draw the port with: the pins, the
// socket, the self-test's faults, the red of a status line. Kept here so the
// legend, the pins, the trace and the texts agree.

#include "PinWords.h"

#include <QColor>

class QPainter;
class QRectF;

namespace lpt::ui::look {

// Outputs are rounded squares, inputs circles, ground a plain ring.
enum class Shape { Output, Input, Ground };
Shape ShapeOf(const connector::Pin& pin, const PinState& state);
QColor Fill(const connector::Pin& pin, const PinState& state);
QColor Level(bool high);
// The socket's face, its edge, and the posts that hold the plug.
QColor Socket();
QColor SocketEdge();
QColor Post();
// The ring around a pin whose pair failed the last self-test.
QColor Fault();
// Texts that say something is wrong: the driver status, a failed reading.
QColor StatusText();
void PaintFaultRing(QPainter& painter, const QRectF& rect, Shape shape);
void PaintShape(QPainter& painter, const QRectF& rect, Shape shape, const QColor& fill);

} // namespace lpt::ui::look
