#pragma once

// Register-level access to parallel ports. A backend knows which ports exist
// and moves bytes; the rules of the nine operations live in RegisterPortIo,
// once for every backend.

#include "PortFacts.h"
#include "PortIo.h"
#include "PortReason.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lpt {

// The backend's five concerns, each an interface of its own, so that a
// layer over a backend (LayeredBackend) takes over only those it changes.

// Which ports there are, and what is known of them.
class PortCatalog {
public:
    virtual ~PortCatalog() = default;

    // Found when the backend is made, and fixed for its life.
    virtual const std::vector<PortInfo>& ports() const = 0;
    // Why no port is reachable and what to do; used when none is.
    virtual std::string unavailableReason() const = 0;
    // The same, for a program that words it itself; nothing when the
    // backend does not know the causes, or a port can be used.
    virtual std::optional<doctor::Reason> unavailableCause() const { return {}; }
    // A backend that knows nothing of them reports no facts.
    // What the kernel says about any listed port, read anew on each call.
    virtual PortFacts facts(std::size_t) const { return {}; }
    // Every interrupt on the port's IRQ line so far, as the kernel counts
    // them for all programs, whoever holds the port; none when not known.
    virtual std::optional<std::uint64_t> interruptTotal(std::size_t) const { return {}; }
};

// The registers. `port` indexes ports() and names an accessible port.
class PortRegisters {
public:
    virtual ~PortRegisters() = default;

    virtual std::uint8_t readData(std::size_t port) = 0;
    virtual void writeData(std::size_t port, std::uint8_t value) = 0;
    virtual std::uint8_t readStatus(std::size_t port) = 0;
    // Bits 0-3 control lines, bit 4 interrupt enable, bit 5 data direction
    // (1: the data lines are inputs). Bits 6 and 7 are not kept.
    virtual std::uint8_t readControl(std::size_t port) = 0;
    virtual void writeControl(std::size_t port, std::uint8_t value) = 0;
};

// The interrupts of a port this program holds. A backend that knows nothing
// of them reports none.
class PortInterrupts {
public:
    virtual ~PortInterrupts() = default;

    // The interrupts the port raised since the last call, while this program
    // held it; `port` names an accessible port. Always 0 for a port without
    // an IRQ.
    virtual std::uint32_t takeInterrupts(std::size_t) { return 0; }
    // The same, but waits up to `timeout` for the first one.
    virtual std::uint32_t awaitInterrupts(std::size_t, std::chrono::milliseconds) { return 0; }
    // Sleeps until the port interrupts or `nanoseconds` have passed, then
    // takes the count as takeInterrupts does; a signal ends the sleep early.
    // Nothing from a backend that cannot sleep on the port's interrupts: the
    // caller sleeps on its own clock then.
    virtual std::optional<std::uint32_t> sleepOnInterrupts(std::size_t, std::int64_t) {
        return std::nullopt;
    }
};

// A backend that shares its ports with other programs claims a port only
// while there is work for it; one that holds its ports for its whole life
// (the default) has nothing to do here. PortClaim holds one for an
// object's life.
class PortClaims {
public:
    virtual ~PortClaims() = default;

    enum class Wait {
        Bounded, // for as long as a claim at start would
        Never    // another program's hold is a PortError (EBUSY) at once
    };
    virtual bool shares() const { return false; }
    virtual bool claimed(std::size_t) const { return true; }
    // Throws PortError when the port cannot be had.
    virtual void claim(std::size_t, Wait) {}
    virtual void release(std::size_t) {}
    // The port whose device stays open after a release until its next
    // claim; nothing: none.
    virtual void keepOpenOnly(std::optional<std::size_t>) {}
    // Called while a bounded claim waits for another program to let go.
    virtual void whileWaiting(std::function<void()>) {}
};

// The connector's inputs, and the port's state as it outlives the program.
class PortState {
public:
    virtual ~PortState() = default;

    // Sets input pin `pin` of `port` as a device on the connector would:
    // high lets it go to the pull-up, low holds it low. Only a virtual port
    // has a connector of ours; throws PortError saying why not otherwise,
    // and for a pin the port or a fitted plug drives.
    virtual void setInput(std::size_t port, int pin, bool high);
    // Whether setInput is meant for other programs to use: a shared virtual
    // port, whose inputs the connector window lets the user set.
    virtual bool setsInputs() const { return false; }
    // While `defer` holds, control writes leave the state record alone, so
    // that a train of edges pays no file work between them; ending it
    // records what was written last. Backends without a record ignore it.
    virtual void deferRecords(bool defer) { (void)defer; }
    // Whether the port's state outlives this program, when that is not
    // plainly so: empty, or a sentence for the user.
    virtual std::string stateNote() const { return {}; }
    // Things the user should know that did not stop the work, each once.
    virtual std::vector<std::string> warnings() const { return {}; }
};

// A backend: all five.
class RegisterBackend : public PortCatalog,
                        public PortRegisters,
                        public PortInterrupts,
                        public PortClaims,
                        public PortState {};

// A backend over another: every concern is passed on to the inner one,
// until a layer (such as one recording the run) takes it over by
// overriding what it changes.
class LayeredBackend : public RegisterBackend {
public:
    explicit LayeredBackend(std::unique_ptr<RegisterBackend> inner) : inner_(std::move(inner)) {}

    const std::vector<PortInfo>& ports() const override { return inner_->ports(); }
    std::string unavailableReason() const override { return inner_->unavailableReason(); }
    std::optional<doctor::Reason> unavailableCause() const override {
        return inner_->unavailableCause();
    }
    PortFacts facts(std::size_t port) const override { return inner_->facts(port); }
    std::optional<std::uint64_t> interruptTotal(std::size_t port) const override {
        return inner_->interruptTotal(port);
    }

    std::uint8_t readData(std::size_t port) override { return inner_->readData(port); }
    void writeData(std::size_t port, std::uint8_t value) override {
        inner_->writeData(port, value);
    }
    std::uint8_t readStatus(std::size_t port) override { return inner_->readStatus(port); }
    std::uint8_t readControl(std::size_t port) override { return inner_->readControl(port); }
    void writeControl(std::size_t port, std::uint8_t value) override {
        inner_->writeControl(port, value);
    }

    std::uint32_t takeInterrupts(std::size_t port) override { return inner_->takeInterrupts(port); }
    std::uint32_t awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) override {
        return inner_->awaitInterrupts(port, timeout);
    }
    std::optional<std::uint32_t> sleepOnInterrupts(std::size_t port,
                                                   std::int64_t nanoseconds) override {
        return inner_->sleepOnInterrupts(port, nanoseconds);
    }

    bool shares() const override { return inner_->shares(); }
    bool claimed(std::size_t port) const override { return inner_->claimed(port); }
    void claim(std::size_t port, Wait wait) override { inner_->claim(port, wait); }
    void release(std::size_t port) override { inner_->release(port); }
    void keepOpenOnly(std::optional<std::size_t> port) override { inner_->keepOpenOnly(port); }
    void whileWaiting(std::function<void()> idle) override {
        inner_->whileWaiting(std::move(idle));
    }

    void setInput(std::size_t port, int pin, bool high) override {
        inner_->setInput(port, pin, high);
    }
    bool setsInputs() const override { return inner_->setsInputs(); }
    void deferRecords(bool defer) override { inner_->deferRecords(defer); }
    std::string stateNote() const override { return inner_->stateNote(); }
    std::vector<std::string> warnings() const override { return inner_->warnings(); }

    // The backend below, for a layer taken out again: this passes nothing on
    // after it.
    std::unique_ptr<RegisterBackend> takeInner() { return std::move(inner_); }

protected:
    RegisterBackend& inner() { return *inner_; }
    const RegisterBackend& inner() const { return *inner_; }

private:
    std::unique_ptr<RegisterBackend> inner_;
};

} // namespace lpt
