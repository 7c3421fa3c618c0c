#pragma once

// Waiting for an input pin to meet a condition, reading the port as watch
// does, on the clock passed in.

#include "Connector.h"
#include "RegisterBackend.h"
#include "Sampler.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lpt {

enum class Condition { High, Low, Rising, Falling, Change };

// "high", "low", "rising", "falling", "change", in any case.
std::optional<Condition> ParseCondition(std::string_view word);
// The condition's word, in lower case.
std::string_view ConditionWord(Condition condition);

struct WaitResult {
    bool met = false;
    std::int64_t time = 0; // since the start, when met
    bool high = false;     // the pin's level then, or at the end
    // Met by an interrupt whose pulse came and went between two readings.
    bool byInterrupt = false;
    SampleRun run;
};

// Samples the port as watch does until `pin` (an input) meets `condition`:
// a level already met at the start counts, an edge must come after it.
// With a period, the port is read once a period (Sampler::Options::period).
// With `interrupts` (for nAck, on a port with an IRQ), the sleep between
// readings is the wait for the port's interrupt, and an interrupt with no
// change read means a pulse of the other level that came and went: the
// port interrupts on nAck's rising edge, so a falling edge (or a change)
// found this way is known only at the pulse's end.
WaitResult WaitForPin(RegisterBackend& backend, std::size_t port, const connector::Pin& pin,
                      Condition condition, Clock& clock, std::optional<std::int64_t> timeout,
                      bool (*stop)(), std::int64_t period = 0, bool interrupts = false);

// "pin 13 (Select) did not go low within 5 s"
std::string NotMetMessage(const connector::Pin& pin, Condition condition, std::int64_t timeout);

} // namespace lpt
