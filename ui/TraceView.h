#pragma once

// The last seconds of the input pins (kTraceSpanMs) as a strip chart, one row per pin,
// drawn from the connector window's own readings. The model keeps only the
// changes, in a ring of fixed size, so a window left open for days holds no
// more than one left open for a minute.

#include "Connector.h"
#include "LiveReading.h"
#include "PinSet.h"

#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>

namespace lpt::ui {

class TraceModel {
public:
    static constexpr std::int64_t kSpanMs = kTraceSpanMs;
    // A live reading for each interval of the span, each a change at worst,
    // with room to spare; past it the oldest change goes.
    static constexpr std::size_t kCapacity = 256;
    static_assert(kCapacity > kSpanMs / kLiveIntervalMs);

    struct Entry {
        std::int64_t ms = 0;
        connector::PinSet inputs; // the inputs from here on
        connector::PinSet high;   // those of them at a high level
        bool known = true;        // false: not read from here on (paused)
    };

    // A reading at `ms` (not before the last). Kept only when an input's
    // level or the set of inputs differs from the last one kept.
    void add(std::int64_t ms, const connector::Registers& registers);
    // Nothing is known from `ms` until the next reading.
    void pause(std::int64_t ms);
    void clear();

    // The time of the latest reading or pause: the chart's right edge.
    std::int64_t now() const { return now_; }
    // Inputs at the latest reading.
    connector::PinSet inputs() const { return inputs_; }
    // Oldest first. The first may lie before the span: it gives the levels at
    // the left edge.
    std::size_t size() const { return count_; }
    const Entry& operator[](std::size_t i) const;

private:
    void push(const Entry& entry);

    std::array<Entry, kCapacity> ring_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::int64_t now_ = 0;
    connector::PinSet inputs_;
};

class TraceView : public QWidget {
    Q_OBJECT

public:
    explicit TraceView(const TraceModel& model, QWidget* parent = nullptr);

    // After the model took a reading: scrolls, and makes room when the set of
    // inputs changed.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    int rowHeight() const;
    int labelWidth() const;
    QRect chartRect() const;

    const TraceModel& model_;
    // Room made for this many rows; from the start for the status lines,
    // which are inputs whatever the direction, so the window opens at the
    // size it keeps.
    int rows_ = connector::InputPins(0).size();
    connector::PinSet labelled_; // the rows whose labels are drawn
    int rowHeight_ = 0;
    int labelWidth_ = 0;
};

} // namespace lpt::ui
