#pragma once

// A port that other programs may hold: every claim and release is logged
// with its time, reading or writing it while it is let go is a fault (the
// kernel refuses that too), and a test says what another program does while
// it is let go. Its clock moves one tick per status reading after the first,
// and by what a gap sleeps, so the times do not depend on the machine.

#include "PortError.h"
#include "RegisterBackend.h"
#include "Sampler.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lpt::test {

class SharingPort final : public RegisterBackend, public Clock {
public:
    static constexpr std::uint32_t kBase = 0x378;

    // The status lines from `from` on, in time order; the first from 0.
    std::vector<std::pair<std::int64_t, std::uint8_t>> status{{0, 0x7F}};
    std::uint8_t data = 0;
    std::uint8_t control = 0x0C;
    std::int64_t tick = 1000;
    bool held = true; // claimed by us
    // Claims refused as held by another program, each after `busyWait`.
    int busyClaims = 0;
    std::int64_t busyWait = 1'000'000;
    // Interrupts counted at each claim, and those arriving with the
    // readings from a time on.
    std::uint32_t claimInterrupts = 0;
    std::int64_t interruptsFrom = -1;
    // What another program does while the port is let go.
    std::function<void(SharingPort&)> whileLetGo;
    std::vector<std::string> log; // "release 90000", "claim 100000", "keep", "busy"

    const std::vector<PortInfo>& ports() const override { return ports_; }
    std::string unavailableReason() const override { return {}; }
    std::uint8_t readStatus(std::size_t) override {
        check("reading");
        if (reads_++ > 0)
            time_ += tick;
        std::uint8_t value = status.front().second;
        for (const auto& [from, level] : status)
            if (from <= time_)
                value = level;
        return value;
    }
    std::uint8_t readData(std::size_t) override { return check("reading"), data; }
    std::uint8_t readControl(std::size_t) override { return check("reading"), control; }
    void writeData(std::size_t, std::uint8_t value) override { check("writing"), data = value; }
    void writeControl(std::size_t, std::uint8_t value) override {
        check("writing"), control = value;
    }

    bool shares() const override { return true; }
    bool claimed(std::size_t) const override { return held; }
    void claim(std::size_t, Wait) override {
        if (busyClaims > 0) {
            --busyClaims;
            time_ += busyWait;
            log.push_back("busy");
            throw PortBusy("held by another program", "other");
        }
        held = true;
        pending_ += claimInterrupts;
        log.push_back("claim " + std::to_string(time_));
    }
    std::uint32_t takeInterrupts(std::size_t) override {
        check("counting interrupts of");
        if (interruptsFrom >= 0 && time_ >= interruptsFrom) {
            interruptsFrom = -1;
            ++pending_;
        }
        return std::exchange(pending_, 0);
    }
    void release(std::size_t) override {
        held = false;
        log.push_back("release " + std::to_string(time_));
    }
    void keepOpenOnly(std::optional<std::size_t> port) override {
        log.push_back(port ? "keep " + std::to_string(*port) : "keep none");
    }

    std::int64_t now() override { return time_; }
    void sleepFor(std::int64_t nanoseconds) override {
        time_ += nanoseconds;
        if (!held && whileLetGo)
            whileLetGo(*this);
    }
    void sleepUntil(std::int64_t time) override {
        if (time > time_)
            sleepFor(time - time_);
    }

private:
    void check(const char* what) const {
        if (!held)
            throw std::logic_error(std::string(what) + " a port that was let go");
    }

    std::vector<PortInfo> ports_{PortInfo{"sharing port", kBase, "a test's port", true, {}}};
    std::int64_t time_ = 0;
    std::size_t reads_ = 0;
    std::uint32_t pending_ = 0;
};

} // namespace lpt::test
