#pragma once

// A port whose input lines follow a script, on a clock that shows the time
// of the reading taken last: a test says what the lines do and when, and the
// result does not depend on how often the code under test looks at the clock.

#include "RegisterBackend.h"
#include "Sampler.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lpt::test {

struct Reading {
    std::int64_t time = 0; // nanoseconds; the first reading at 0
    std::uint8_t status = 0;
    std::uint8_t data = 0;        // seen while the data lines are inputs
    std::uint32_t interrupts = 0; // arrive with this reading
};

class ScriptedPort final : public RegisterBackend, public Clock {
public:
    static constexpr std::uint32_t kBase = 0x378;
    // The clock does not start at zero, as a real one does not.
    static constexpr std::int64_t kClockStart = 7'000'000'123;

    // Once the script is done its last reading repeats, `step` apart.
    explicit ScriptedPort(std::vector<Reading> script, std::uint8_t control = 0x0C,
                          std::int64_t step = 1000)
        : script_(std::move(script)), control_(control), step_(step) {
        if (script_.empty())
            throw std::invalid_argument("a script has at least one reading");
    }

    std::size_t statusReads = 0; // the readings taken
    std::size_t dataReads = 0;
    std::uint32_t earlierInterrupts = 0; // arrived before the first reading
    std::size_t interruptLooks = 0;

    const std::vector<PortInfo>& ports() const override { return ports_; }
    std::string unavailableReason() const override { return {}; }
    std::uint8_t readStatus(std::size_t) override { return current(++statusReads).status; }
    std::uint8_t readData(std::size_t) override {
        ++dataReads;
        return current(statusReads).data;
    }
    std::uint8_t readControl(std::size_t) override { return control_; }
    void writeData(std::size_t, std::uint8_t) override { throw std::logic_error("written"); }
    void writeControl(std::size_t, std::uint8_t) override { throw std::logic_error("written"); }

    std::uint32_t takeInterrupts(std::size_t) override {
        ++interruptLooks;
        std::uint32_t count = std::exchange(earlierInterrupts, 0);
        for (; interruptsTaken_ < std::min(statusReads, script_.size()); ++interruptsTaken_)
            count += script_[interruptsTaken_].interrupts;
        return count;
    }

    std::int64_t now() override { return kClockStart + timeOf(statusReads); }
    // The script's time passes by readings, not by sleeps.
    void sleepUntil(std::int64_t) override {}

    // The time of reading `n` (1 for the first).
    std::int64_t timeOf(std::size_t n) const {
        if (n == 0)
            n = 1;
        if (n <= script_.size())
            return script_[n - 1].time;
        return script_.back().time + static_cast<std::int64_t>(n - script_.size()) * step_;
    }

private:
    const Reading& current(std::size_t n) const {
        return script_[std::min(n == 0 ? 0 : n - 1, script_.size() - 1)];
    }

    std::vector<PortInfo> ports_{PortInfo{"scripted port", kBase, "a test's script", true, {}}};
    std::vector<Reading> script_;
    std::uint8_t control_;
    std::int64_t step_;
    std::size_t interruptsTaken_ = 0; // readings whose interrupts were taken
};

} // namespace lpt::test
