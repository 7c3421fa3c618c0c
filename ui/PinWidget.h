#pragma once

// One pin of the connector: its hole in the socket, coloured by level and
// shaped by direction, with its number and signal name. Each pin is its own
// widget, so it takes the focus, repaints alone, and speaks to screen readers
// as "Pin N".

#include "PinWords.h"
#include "Look.h"

#include <QWidget>

namespace lpt::ui {

class PinWidget : public QWidget {
    Q_OBJECT

public:
    // Where the name stands: above the pin for the upper row, below for the
    // lower one, so that the names stay outside the socket.
    enum class NameSide { Above, Below };

    PinWidget(const connector::Pin& pin, NameSide side, QWidget* parent = nullptr);

    const connector::Pin& pin() const { return pin_; }
    const PinState& state() const { return state_; }
    // Repaints, and tells screen readers, only when the state differs. The
    // accessible description ("D0, Uit, Laag") comes from the state.
    void setState(const PinState& state);
    // Marks the pin as on a pair that failed the self-test: a red ring, and
    // ", fout bij zelftest" for screen readers.
    void setFaulty(bool faulty);
    bool faulty() const { return faulty_; }
    // What screen readers read: "D0, Uit, Laag".
    QString description() const;
    // Sizes from the font: the pin's diameter and the room for its name.
    void setMetrics(int diameter, int nameLength);
    QRect shapeRect() const;
    // Between the pin and its name, and at the widget's ends.
    static constexpr int kNameGap = 12;
    static constexpr int kPad = 4;
    // As a click: inverts an output; an input too where the user may set
    // it (setSettable), else it does nothing.
    void press();
    // Whether the input is the user's to set, as a device on a shared
    // virtual port's connector: then it is a button, as an output is.
    void setSettable(bool settable);
    bool pressable() const;

signals:
    void toggleRequested(int pinNumber);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void describe();

    const connector::Pin& pin_;
    NameSide side_;
    PinState state_;
    int diameter_ = 26;
    int nameLength_ = 50;
    bool pressed_ = false;
    bool faulty_ = false;
    bool settable_ = false;
};

} // namespace lpt::ui
