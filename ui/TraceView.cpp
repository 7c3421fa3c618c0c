/*
 * Keeps a history of pin readings and paints it as rows of levels against time. A reading enters
 * through add(), which stores it only if it changes something; a stored entry holds until the next
 * one begins, and the last holds until now(). paintEvent() rebuilds the chart from those entries
 * each time, so the view keeps no levels of its own. The view does not watch the model: after a
 * change to the model, refresh() has to be called to schedule the repaint.
 */
#include "TraceView.h"

#include "Look.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lpt::ui {

using connector::Pin;

namespace {

QString RowLabel(const Pin& pin) {
    return QStringLiteral("%1  %2").arg(pin.number).arg(SignalName(pin));
}

} // namespace

// Levels are masked with the inputs before they are compared, so a pin that is now an output can
// change level without using up an entry. now_ moves on even when nothing is stored, which is what
// makes the chart scroll.
void TraceModel::add(std::int64_t ms, const connector::Registers& registers) {
    Entry entry;
    entry.ms = ms;
    entry.inputs = connector::InputPins(registers.control);
    entry.high = connector::HighPins(registers) & entry.inputs;
    now_ = ms;
    inputs_ = entry.inputs;
    // The test for an empty ring must come first, as count_ - 1 would wrap around at zero. After a
    // pause the last entry is unknown, so the next reading is stored even if its levels equal
    // those from before the pause.
    if (count_ == 0 || !(*this)[count_ - 1].known || (*this)[count_ - 1].inputs != entry.inputs ||
        (*this)[count_ - 1].high != entry.high)
        push(entry);
    // What lies wholly before the span is no longer drawn.
    while (count_ >= 2 && (*this)[1].ms <= now_ - kSpanMs) {
        // Entry 0 ends where entry 1 begins, so it can go once entry 1 begins at or before the
        // left edge. The last entry stays however old it is, since it gives the levels up to now.
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
}

// A second pause in a row only moves now_, and a pause on an empty model stores nothing. inputs_
// is left alone, so the rows stay in place while nothing is read.
void TraceModel::pause(std::int64_t ms) {
    now_ = ms;
    if (count_ > 0 && (*this)[count_ - 1].known)
        push(Entry{ms, {}, {}, false});
}

void TraceModel::clear() {
    first_ = 0;
    count_ = 0;
    inputs_ = {};
}

const TraceModel::Entry& TraceModel::operator[](std::size_t i) const {
    return ring_[(first_ + i) % kCapacity];
}

// A full ring gives up its oldest entry first. With first_ at 5 and 256 entries, first_ becomes 6
// and count_ 255, so the new entry lands in slot (6 + 255) % 256 = 5, the one just freed.
void TraceModel::push(const Entry& entry) {
    if (count_ == kCapacity) {
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
    ring_[(first_ + count_) % kCapacity] = entry;
    ++count_;
}

// The model is held by reference and must outlive the view. WA_OpaquePaintEvent stops Qt from
// clearing the background, so paintEvent() has to fill the whole exposed area itself.
TraceView::TraceView(const TraceModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAccessibleName(tr("Spoor van de ingangen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    measure();
}

int TraceView::rowHeight() const {
    return rowHeight_;
}

int TraceView::labelWidth() const {
    return labelWidth_;
}

// Measured once per font: measuring text is dear, and the chart is painted
// at every live reading.
void TraceView::measure() {
    const QFontMetrics fm = fontMetrics();
    rowHeight_ = fm.height() + 6;
    labelWidth_ = fm.horizontalAdvance(QStringLiteral("15  nSelectIn")) + 8;
    updateGeometry();
}

void TraceView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        measure();
    QWidget::changeEvent(event);
}

QSize TraceView::sizeHint() const {
    return {labelWidth() + 400, std::max(rows_, 1) * rowHeight() + rowHeight()};
}

QSize TraceView::minimumSizeHint() const {
    return {labelWidth() + 200, sizeHint().height()};
}

void TraceView::refresh() {
    if (model_.inputs() != labelled_) {
        // Other rows: every label moves, not only the chart.
        labelled_ = model_.inputs();
        // An empty set keeps the room it had, so the layout does not collapse. Other pins in the
        // same number need new labels but no new size.
        if (!labelled_.empty() && labelled_.size() != rows_) {
            rows_ = labelled_.size();
            updateGeometry();
        }
        update();
        return;
    }
    // Only the chart moves; the labels and the time axis stay.
    update(chartRect());
}

QRect TraceView::chartRect() const {
    return {labelWidth(), 0, width() - labelWidth(), height() - rowHeight()};
}

void TraceView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    const int rowH = rowHeight();
    const int left = labelWidth();
    const int right = width() - 6;
    const int chartBottom = height() - rowH;
    // False for the updates refresh() limits to the chart, which then skip the text.
    const bool whole = !chartRect().contains(event->rect());
    const std::int64_t now = model_.now();
    const std::int64_t start = now - TraceModel::kSpanMs;
    const auto xOf = [&](std::int64_t ms) {
        const double t = double(std::clamp(ms, start, now) - start) / TraceModel::kSpanMs;
        return left + t * (right - left);
    };

    // A line every second, moving with the readings.
    painter.setPen(palette().color(QPalette::Midlight));
    // Lines stand on whole seconds of the clock: a start of 12345 gives the first at 13000.
    for (std::int64_t s = (start / 1000 + 1) * 1000; s <= now; s += 1000)
        painter.drawLine(QPointF(xOf(s), 0), QPointF(xOf(s), chartBottom));

    const QColor ink = palette().color(QPalette::Text);
    painter.setPen(ink);
    if (whole) {
        const QRect axis(left, chartBottom, right - left, rowH);
        painter.drawText(axis, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("-%1 s").arg(kTraceSpanMs / 1000.0));
        painter.drawText(axis, Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("-%1 s").arg(kTraceSpanMs / 2000.0));
        painter.drawText(axis, Qt::AlignRight | Qt::AlignVCenter, tr("nu"));
    }

    int row = 0;
    for (const Pin& pin : connector::Pins()) {
        if (!model_.inputs().contains(pin.number))
            continue;
        const int top = row * rowH;
        ++row;
        painter.setPen(ink);
        if (whole)
            painter.drawText(QRect(4, top, left - 8, rowH), Qt::AlignLeft | Qt::AlignVCenter,
                             RowLabel(pin));
        const double highY = top + 3.5;
        const double lowY = top + rowH - 3.5;
        double lastY = std::nan(""); // none: the row starts or resumes here
        for (std::size_t i = 0; i < model_.size(); ++i) {
            const TraceModel::Entry& e = model_[i];
            const std::int64_t end = i + 1 < model_.size() ? model_[i + 1].ms : now;
            // A pin can be an input now and have been an output earlier; that stretch stays blank,
            // like a pause. Forgetting lastY keeps a vertical edge from being drawn across the
            // gap.
            if (end < start || !e.known || !e.inputs.contains(pin.number)) {
                lastY = std::nan("");
                continue;
            }
            const bool high = e.high.contains(pin.number);
            const double y = high ? highY : lowY;
            const double x0 = xOf(e.ms);
            const double x1 = xOf(end);
            if (high)
                painter.fillRect(QRectF(x0, highY, x1 - x0, lowY - highY), look::Level(true));
            painter.setPen(QPen(ink, 1.5));
            if (!std::isnan(lastY) && lastY != y)
                painter.drawLine(QPointF(x0, lastY), QPointF(x0, y));
            painter.drawLine(QPointF(x0, y), QPointF(x1, y));
            lastY = y;
        }
    }
}

} // namespace lpt::ui
