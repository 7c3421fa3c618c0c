/*
 * Shows one pin and turns clicks, keys and screen reader presses into a request. State comes in
 * through setState, setFaulty and setSettable, which compare, store, rebuild the tooltip and
 * repaint; the only way out is toggleRequested. The widget never changes its own level: a press
 * shows nothing until the owner calls setState with the new state. PinAccessible keeps no copy of
 * its own and asks the widget for its role, description and actions.
 */
#include "PinWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace lpt::ui {

using connector::Pin;

namespace {

// Outputs are buttons to a screen reader, with a press action; inputs and
// ground are text to read.
class PinAccessible : public QAccessibleWidget {
public:
    // StaticText is only what the base class starts with; role() below decides what is reported.
    explicit PinAccessible(PinWidget* pin) : QAccessibleWidget(pin, QAccessible::StaticText) {}

    // Made from the state each time, so it is never stale.
    QString text(QAccessible::Text t) const override {
        // Only the description is made here. The name falls through to the base class, which finds
        // the accessible name set in the constructor.
        if (t == QAccessible::Description)
            return pinWidget()->description();
        return QAccessibleWidget::text(t);
    }
    QAccessible::Role role() const override {
        return pinWidget()->pressable() ? QAccessible::Button : QAccessible::StaticText;
    }
    QStringList actionNames() const override {
        // The base class's own actions stay in the list; the press goes in front of them.
        QStringList names = QAccessibleWidget::actionNames();
        if (pinWidget()->pressable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        // press() tests pressable() again, so an action picked before the pin became an input does
        // nothing.
        if (name == pressAction())
            pinWidget()->press();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The cast holds because the constructor takes nothing but a PinWidget.
    PinWidget* pinWidget() const { return static_cast<PinWidget*>(widget()); }
};

// Qt offers each factory a class name and an object. The null result for other classes lets Qt go
// on to its other factories; a made interface passes into Qt's hands.
QAccessibleInterface* PinAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(PinWidget::staticMetaObject.className()))
        if (auto* pin = qobject_cast<PinWidget*>(object))
            return new PinAccessible(pin);
    return nullptr;
}

} // namespace

// pin_ is a reference, so the pin given here must outlive the widget.
PinWidget::PinWidget(const Pin& pin, NameSide side, QWidget* parent)
    : QWidget(parent), pin_(pin), side_(side) {
    // A static local runs its initialiser once per process, at the first pin made; otherwise every
    // pin would install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(PinAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("Pin%1").arg(pin.number));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Pin %1").arg(pin.number));
    // Gives the pin a tooltip before the first state arrives, from the default state_.
    describe();
}

// With diameter 26 and name length 50 the widget is 34 wide and 4 + 50 + 12 + 26 + 4 = 96 high.
// shapeRect() and paintEvent() count on these same sums.
void PinWidget::setMetrics(int diameter, int nameLength) {
    diameter_ = diameter;
    nameLength_ = nameLength;
    // Wide enough for the focus frame around the pin; the name keeps clear
    // of the socket's rim.
    setFixedSize(diameter + 8, kPad + nameLength + kNameGap + diameter + kPad);
    update();
}

// In a widget of 34 by 96 with a pin of 26, left is 4; top is 96 - 26 - 4 = 66 with the name
// above, and 4 with the name below.
QRect PinWidget::shapeRect() const {
    const int left = (width() - diameter_) / 2;
    const int top = side_ == NameSide::Above ? height() - diameter_ - kPad : kPad;
    return {left, top, diameter_, diameter_};
}

void PinWidget::setState(const PinState& state) {
    if (state == state_)
        return;
    // Must be worked out before state_ is overwritten. States can differ while the words stay the
    // same, as for a ground pin, and then a screen reader has nothing new to say.
    const bool told = PinDescription(pin_, state) != PinDescription(pin_, state_);
    state_ = state;
    describe();
    update();
    if (told) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void PinWidget::setFaulty(bool faulty) {
    if (faulty == faulty_)
        return;
    // No comparison of texts is needed as in setState: the suffix comes or goes, so the
    // description surely changes.
    faulty_ = faulty;
    describe();
    update();
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QString PinWidget::description() const {
    QString text = PinDescription(pin_, state_);
    if (faulty_)
        text += tr(", fout bij zelftest");
    return text;
}

// Builds the whole tooltip anew, so each setter must store its value before calling this. A known
// high D0 on pin 2 begins "Pin 2: D0, Hoog (Data bit 0)"; an unknown level is left out, and ground
// has no register bit to name.
void PinWidget::describe() {
    QString tip = tr("Pin %1: %2").arg(pin_.number).arg(SignalName(pin_));
    if (state_.known)
        tip += QStringLiteral(", %1").arg(LevelText(state_.high));
    if (!pin_.ground()) {
        tip += tr(" (%1 bit %2%3)")
                   .arg(RegisterName(pin_.reg))
                   .arg(pin_.bit)
                   .arg(pin_.inverted ? tr(", omgekeerd op de connector") : QString());
    }
    tip += QLatin1Char('\n') + PinExplanation(pin_, state_);
    // Only for an input the user may set; outputs have their click explained by PinExplanation.
    if (pressable() && !state_.output())
        tip += QLatin1Char('\n') +
               tr("Klik om de ingang laag te houden of los te laten, zoals een apparaat aan de "
                  "connector: de poort wordt met andere programma's gedeeld.");
    if (faulty_)
        tip += QLatin1Char('\n') + tr("Fout bij de laatste zelftest: zie de lijst met paren.");
    setToolTip(tip);
}

// Mouse, keyboard and screen reader all end here, so this is the one test of whether a press
// counts.
void PinWidget::press() {
    if (pressable())
        emit toggleRequested(pin_.number);
}

// An output can be pressed whatever settable_ says. An input also needs a known level, since a
// press asks for the opposite of it.
bool PinWidget::pressable() const {
    return state_.output() || (settable_ && state_.known && !pin_.ground());
}

void PinWidget::setSettable(bool settable) {
    if (settable == settable_)
        return;
    settable_ = settable;
    describe();
    update();
}

void PinWidget::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const QRect shape = shapeRect();
    const QColor fill = look::Fill(pin_, state_);
    look::PaintShape(painter, shape, look::ShapeOf(pin_, state_), fill);
    if (faulty_)
        look::PaintFaultRing(painter, shape, look::ShapeOf(pin_, state_));

    // Lightness runs from 0 to 255, so dark fills get a white number and light ones a black
    // number. Ground takes the palette's text colour whatever its fill.
    painter.setPen(pin_.ground()            ? palette().color(QPalette::WindowText)
                   : fill.lightness() < 128 ? QColor(Qt::white)
                                            : QColor(Qt::black));
    painter.drawText(shape, Qt::AlignCenter, QString::number(pin_.number));

    // The name reads from bottom to top, starting at the pin above it, ending
    // at the pin below it.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.save();
    const int room = nameLength_;
    // After the turn by -90 degrees the x axis points up, so the origin is the name's lower end.
    // In the 96 high widget that is 66 - 12 = 54 for a name above, which starts at the pin; for a
    // name below it is 92, and the room of 50 ends at 42, 12 under the pin.
    painter.translate(width() / 2.0,
                      side_ == NameSide::Above ? shape.top() - kNameGap : height() - kPad);
    painter.rotate(-90);
    const int line = fontMetrics().height();
    painter.drawText(QRect(0, -line / 2, room, line),
                     Qt::AlignVCenter | (side_ == NameSide::Above ? Qt::AlignLeft : Qt::AlignRight),
                     SignalName(pin_));
    // Undoes the shift and the turn, which the focus frame must not get.
    painter.restore();

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Three pixels out stays within the margin of four that setMetrics leaves around the pin.
        option.rect = shape.adjusted(-3, -3, 3, 3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

void PinWidget::mousePressEvent(QMouseEvent* event) {
    // Remembers that the press began on this pin with the left button; a press of another button
    // clears it.
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void PinWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the pin before letting go cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared before press(), so that slots run by its signal find the click finished.
    pressed_ = false;
    if (click)
        press();
    else
        QWidget::mouseReleaseEvent(event);
}

void PinWidget::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the keypad carries KeypadModifier, so that one is masked out. With Ctrl,
    // Alt or Shift the key goes to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                  event->key() == Qt::Key_Enter)) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinWidget::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void PinWidget::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

} // namespace lpt::ui
