/*
 * Places the pin widgets in two rows and paints the socket and legend behind them. place()
 * computes every measure from the font and stores it; painting, shapeLeft() and the size hint only
 * use those results, so place() must run before they are right. It runs at the end of the
 * constructor and at each font change. Clicks and levels are left to the pins, which a caller
 * reaches through pin().
 */
#include "SocketView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

namespace lpt::ui {

using connector::Pin;

namespace {

// The last pin number of the upper row; higher numbers go in the lower one.
constexpr int kUpperRow = 13;

} // namespace

SocketView::SocketView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Connector"));
    setAccessibleDescription(
        tr("De 25-polige aansluiting aan de achterkant van de pc: pinnen 1 tot 13 boven, "
           "van rechts naar links; 14 tot 25 onder."));
    for (const Pin& pin : connector::Pins()) {
        auto* widget = new PinWidget(
            pin, pin.number <= kUpperRow ? PinWidget::NameSide::Above : PinWidget::NameSide::Below,
            this);
        // Pin n sits at index n - 1. The numbers must fill 1 to kPinCount without a gap, as
        // place() uses every entry without a test for null. The widgets belong to this view as
        // their parent.
        pins_[static_cast<std::size_t>(pin.number - 1)] = widget;
    }
    // After the loop, since it sizes and moves all the pins.
    place();
}

PinWidget* SocketView::pin(int number) const {
    if (number < 1 || number > connector::kPinCount)
        return nullptr;
    return pins_[static_cast<std::size_t>(number - 1)];
}

QSize SocketView::sizeHint() const {
    return size_;
}

int SocketView::shapeLeft(int number) const {
    // Measured in half pitches from the left edge of the upper row: pin 13 is
    // at 0, pin 1 at 24; pin 14 sits between pins 1 and 2, pin 25 between
    // pins 12 and 13.
    const int halves = number <= kUpperRow ? 2 * (kUpperRow - number) : 2 * (25 - number) + 1;
    // The diameter + 12 leaves room for the left post. With margin 8, diameter 26 and pitch 36,
    // pin 13 is at 46, pin 25 at 64, pin 14 at 460 and pin 1 at 478. Multiplying before halving
    // keeps an odd pitch from losing half a pixel at every step.
    return margin_ + diameter_ + 12 + halves * pitch_ / 2;
}

void SocketView::place() {
    const QFontMetrics fm(font());
    // A font height of 13 gives diameter 26 and pitch 36. Both come first because shapeLeft()
    // reads them.
    diameter_ = fm.height() + 13;
    pitch_ = diameter_ + 10;
    int nameLength = 0;
    // The longest name sets the room for all, so that the pins of a row line up.
    for (const Pin& pin : connector::Pins())
        nameLength = std::max(nameLength, fm.horizontalAdvance(SignalName(pin)));
    nameLength += 2;

    // The top of the hole, not of the widget: an upper widget starts at the margin with its name
    // above the pin. For a name length of 50 this is 8 + 4 + 50 + 12 = 74, and the lower row
    // follows at 110.
    shapeTop_[0] = margin_ + PinWidget::kPad + nameLength + PinWidget::kNameGap;
    shapeTop_[1] = shapeTop_[0] + pitch_;
    for (PinWidget* widget : pins_) {
        // Before the move, which uses the width set here.
        widget->setMetrics(diameter_, nameLength);
        const bool upper = widget->pin().number <= kUpperRow;
        const int top = upper ? margin_ : shapeTop_[1] - PinWidget::kPad;
        // The widget is 8 wider than its pin, so it goes 4 to the left of the hole's position.
        widget->move(shapeLeft(widget->pin().number) - (widget->width() - diameter_) / 2, top);
    }
    // Below the lower names: 110 + 26 + 12 + 50 + 4 + 8 = 210 in the same example.
    legendTop_ = shapeTop_[1] + diameter_ + PinWidget::kNameGap + nameLength + PinWidget::kPad + 8;
    // A longer legend, as a translation may have, widens the view.
    const int right = std::max({shapeLeft(1) + diameter_ + 12 + diameter_ + margin_,
                                legendRight(0) + margin_, legendRight(1) + margin_});
    size_ = QSize(right, legendTop_ + 2 * (fm.height() + 8) + margin_);
    // Tells a surrounding layout that the size hint has changed.
    updateGeometry();
    update();
}

// Any row but 0 gives the shapes. These are filled with the socket's own colour, so that they
// differ by shape and ring alone.
std::vector<SocketView::LegendEntry> SocketView::LegendRow(int row) {
    using look::Shape;
    if (row == 0)
        return {{Shape::Input, look::Level(true), LevelText(true)},
                {Shape::Input, look::Level(false), LevelText(false)},
                {Shape::Ground, Qt::transparent, tr("Massa (GND)")}};
    return {{Shape::Output, look::Socket(), tr("Uitgang (klik: omzetten)")},
            {Shape::Input, look::Socket(), tr("Ingang")},
            {Shape::Input, look::Socket(), tr("Fout bij zelftest"), true}};
}

int SocketView::swatch() const {
    return QFontMetrics(font()).height() + 2;
}

int SocketView::legendRight(int row) const {
    const QFontMetrics fm(font());
    int x = shapeLeft(kUpperRow);
    // Must take the same steps as the legend loop in paintEvent, or the view gets the wrong width.
    // The gap of 18 after the last text is taken off again; the 2 is the slack of the text's
    // rectangle.
    for (const LegendEntry& entry : LegendRow(row))
        x += swatch() + 5 + fm.horizontalAdvance(entry.text) + 18;
    return x - 18 + 2;
}

void SocketView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        place();
    QWidget::changeEvent(event);
}

void SocketView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The socket's metal rim: a D, wider at the top row, its corners rounded.
    const int rim = 8;
    // The rim runs 8 outside the holes. The lower row begins and ends half a pitch further in,
    // which makes the sides slant: from 38 at the top to 56 at the bottom on the left, with a
    // pitch of 36.
    const double top = shapeTop_[0] - rim;
    const double bottom = shapeTop_[1] + diameter_ + rim;
    const double upperLeft = shapeLeft(kUpperRow) - rim;
    const double upperRight = shapeLeft(1) + diameter_ + rim;
    const double lowerLeft = shapeLeft(25) - rim;
    const double lowerRight = shapeLeft(14) + diameter_ + rim;
    QPainterPath d;
    d.moveTo(upperLeft, top);
    d.lineTo(upperRight, top);
    d.lineTo(lowerRight, bottom);
    d.lineTo(lowerLeft, bottom);
    d.closeSubpath();
    // The path has sharp corners; the round join of this wide pen rounds them.
    painter.setPen(QPen(look::SocketEdge(), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(look::Socket());
    painter.drawPath(d);

    // The two threaded posts that hold the plug.
    const double middle = (top + bottom) / 2;
    const double post = diameter_ * 0.4;
    painter.setPen(QPen(look::SocketEdge(), 2));
    painter.setBrush(look::Post());
    // Each centre lies a radius and 12 outside the rim, halfway down, so the gap stays 12 at any
    // font size.
    for (const double x : {upperLeft - 12 - post, upperRight + 12 + post})
        painter.drawEllipse(QPointF(x, middle), post, post);

    // Legend: the colours, then the shapes.
    const QFontMetrics fm(font());
    // The local hides the method of the same name, hence this->.
    const int swatch = this->swatch();
    painter.setPen(palette().color(QPalette::WindowText));
    for (int row = 0; row < 2; ++row) {
        int x = shapeLeft(kUpperRow);
        const int y = legendTop_ + row * (swatch + 8);
        for (const LegendEntry& entry : LegendRow(row)) {
            look::PaintShape(painter, QRectF(x, y, swatch, swatch), entry.shape, entry.fill);
            if (entry.faulty)
                look::PaintFaultRing(painter, QRectF(x, y, swatch, swatch), entry.shape);
            x += swatch + 5;
            const int width = fm.horizontalAdvance(entry.text);
            // Two pixels wider than measured, so that the last letter is not cut off.
            painter.drawText(QRect(x, y, width + 2, swatch), Qt::AlignVCenter | Qt::AlignLeft,
                             entry.text);
            x += width + 18;
        }
    }
}

} // namespace lpt::ui
