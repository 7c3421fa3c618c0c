#pragma once

// The PC's 25-pin socket as seen at the back of the machine: pins 1 to 13 in
// the upper row from right to left, 14 to 25 below them, and a legend of the
// colours and shapes. The pins are child widgets; this one draws only the
// socket around them and the legend, which never change.

#include "PinWidget.h"

#include <QWidget>

#include <array>
#include <vector>

namespace lpt::ui {

class SocketView : public QWidget {
    Q_OBJECT

public:
    explicit SocketView(QWidget* parent = nullptr);

    // Null outside 1 to 25.
    PinWidget* pin(int number) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    struct LegendEntry {
        look::Shape shape;
        QColor fill;
        QString text;
        bool faulty = false;
    };
    // Two rows: the colours, then the shapes.
    static std::vector<LegendEntry> LegendRow(int row);
    // Where the legend's row ends, its last text included.
    int legendRight(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();
    int shapeLeft(int number) const;
    int swatch() const;

    std::array<PinWidget*, connector::kPinCount> pins_{};
    int margin_ = 8;
    int diameter_ = 26;
    int pitch_ = 36;
    int shapeTop_[2] = {0, 0}; // upper and lower row
    int legendTop_ = 0;
    QSize size_;
};

} // namespace lpt::ui
