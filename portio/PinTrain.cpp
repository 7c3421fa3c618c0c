/*
 * Drives one output pin by writing its whole register at each edge. The constructor reads the
 * register once; from then on a write is that value with or without the pin's bit flipped, so the
 * other bits go out as found. pulses() and toggle() only fill in a plan. run() has the edge
 * schedule call back for each edge and then puts the found level back, also after an exception.
 */
#include "PinTrain.h"

namespace lpt {

using connector::Pin;
using connector::Register;

PinTrain::PinTrain(RegisterBackend& backend, std::size_t port, const Pin& pin)
    : backend_(backend), port_(port), register_(pin.reg),
      value_(pin.reg == Register::Data ? backend.readData(port) : backend.readControl(port)),
      mask_(static_cast<std::uint8_t>(1U << pin.bit)) {}

void PinTrain::write(bool inverted) {
    // With 0x05 found and bit 0 driven, the mask is 0x01 and the inverted value 0x04.
    const auto value = static_cast<std::uint8_t>(inverted ? value_ ^ mask_ : value_);
    if (register_ == Register::Data)
        backend_.writeData(port_, value);
    else
        backend_.writeControl(port_, value);
    // Set only once the backend call has returned, as run() decides by it whether a restoring
    // write is due.
    inverted_ = inverted;
}

edges::Report PinTrain::run(Clock& clock, const edges::Plan& plan, bool (*stop)(),
                            const edges::Options& options) {
    // The record is written once, with the level the pin is left at.
    struct Deferred {
        RegisterBackend& backend;
        explicit Deferred(RegisterBackend& b) : backend(b) { backend.deferRecords(true); }
        ~Deferred() { backend.deferRecords(false); }
        Deferred(const Deferred&) = delete;
        Deferred& operator=(const Deferred&) = delete;
    } deferred(backend_);
    edges::Report report;
    try {
        report = edges::Run(
            clock, plan, [this](std::uint64_t) { write(!inverted_); }, stop, options);
    } catch (...) {
        if (inverted_) {
            try {
                write(false);
            } catch (...) {
                // The first failure is the one to tell.
            }
        }
        throw;
    }
    if (inverted_)
        write(false);
    return report;
}

edges::Report PinTrain::pulses(Clock& clock, std::int64_t width, std::uint64_t count,
                               std::int64_t period, bool (*stop)(), const edges::Options& options) {
    edges::Plan plan;
    // Width 10 and period 100 give intervals of 10 and 90. Count 3 makes 6 edges, an even number,
    // so a train run to its end leaves the pin at its found level.
    plan.intervals = {width, period - width};
    plan.edges = 2 * count;
    return run(clock, plan, stop, options);
}

edges::Report PinTrain::toggle(Clock& clock, const std::vector<std::int64_t>& periods,
                               std::optional<std::int64_t> duration, bool (*stop)(),
                               const edges::Options& options) {
    edges::Plan plan;
    plan.intervals = periods;
    plan.waitFirst = true;
    plan.duration = duration;
    return run(clock, plan, stop, options);
}

} // namespace lpt
