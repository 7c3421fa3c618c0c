#pragma once

// pulse and toggle: an output pin driven on the edge schedule's timetable,
// straight through the register backend.

#include "Connector.h"
#include "EdgeSchedule.h"
#include "RegisterBackend.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lpt {

// An output pin driven on a schedule through the backend, each edge one
// register write of a value worked out before the first. The pin ends at the
// level it had, also when stopped.
class PinTrain {
public:
    // `pin` is an output of the port; the register is read once here.
    PinTrain(RegisterBackend& backend, std::size_t port, const connector::Pin& pin);
    // WIDTH of the opposite level, every PERIOD, COUNT times.
    edges::Report pulses(Clock& clock, std::int64_t width, std::uint64_t count, std::int64_t period,
                         bool (*stop)(), const edges::Options& options = {});
    // Inverted after each period in turn, for `duration` or until stopped.
    edges::Report toggle(Clock& clock, const std::vector<std::int64_t>& periods,
                         std::optional<std::int64_t> duration, bool (*stop)(),
                         const edges::Options& options = {});

private:
    edges::Report run(Clock& clock, const edges::Plan& plan, bool (*stop)(),
                      const edges::Options& options);
    void write(bool inverted);

    RegisterBackend& backend_;
    std::size_t port_;
    connector::Register register_;
    std::uint8_t value_; // as found
    std::uint8_t mask_;
    bool inverted_ = false; // now
};

} // namespace lpt
