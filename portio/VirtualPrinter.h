#pragma once

// A printer on the virtual port, so that watch, record and the trace have
// something to show without hardware. It answers a strobe as QEMU's emulated
// port does: Busy goes high when nStrobe goes low and the byte on the data
// lines is taken; once nStrobe is high again, nAck pulses low, and Busy goes
// low as nAck rises. The times are those a guest sees from QEMU's port, some
// hundreds of microseconds, so that a live reading or a recording shows the
// pulse. Like QEMU's, it answers only while nInit is high and nSelectIn low
// (as the kernel leaves a port), and nInit low resets it.

#include "Clock.h"
#include "PinSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lpt {

class VirtualPrinter {
public:
    // From nStrobe's rise to nAck's fall, and how long nAck stays low.
    static constexpr std::int64_t kAckDelay = 1'000'000; // nanoseconds
    static constexpr std::int64_t kAckLength = 500'000;  // nanoseconds

    // Answers on `clock`; the monotonic clock when none is given.
    explicit VirtualPrinter(std::shared_ptr<Clock> clock = nullptr);

    // The time the printer answers by; waits for its answers go by it too.
    Clock& clock() const { return *clock_; }
    std::shared_ptr<Clock> sharedClock() const { return clock_; }

    // The port's data latch and control register after a write to either.
    void write(std::uint8_t data, std::uint8_t control);
    // The levels the printer puts on the five status pins (10, 11, 12, 13
    // and 15), as a set of the pins that are high.
    connector::PinSet statusLevels() const;

    // Rising edges of nAck so far, one per handshake whose pulse ended (on
    // time, or cut short by a strobe or a reset): the interrupts a port
    // raises for them.
    std::uint64_t acknowledged() const;

    // Every byte taken, in order.
    const std::vector<std::uint8_t>& received() const { return received_; }

    // Where the handshake stands, for a port whose state other programs
    // share: the times are on the clock, which must then be the monotonic
    // one that every process of the machine reads alike.
    struct State {
        std::uint8_t control = 0;
        bool busy = false;
        std::int64_t released = -1;
        std::uint64_t acknowledged = 0;
        bool ackSeen = false;
        bool operator==(const State&) const = default;
    };
    State state() const { return {control_, busy_, released_, acknowledged_, ackSeen_}; }
    void restore(const State& state);

private:
    std::int64_t now() const { return clock_->now(); }

    std::shared_ptr<Clock> clock_;
    std::uint8_t control_;
    bool busy_ = false;
    std::int64_t released_ = -1;     // when nStrobe last rose during a handshake; -1: none
    std::uint64_t acknowledged_ = 0; // nAck's rises before the present handshake
    mutable bool ackSeen_ = false;   // a status read saw nAck low in this handshake
    std::vector<std::uint8_t> received_;
};

// "the virtual printer received 3 bytes: 48 69 0A ("Hi\n")"
std::string ReceivedText(const std::vector<std::uint8_t>& bytes);

} // namespace lpt
