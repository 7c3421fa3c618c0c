#pragma once

// The nine port operations the commands rely on. Every argument is a 32-bit
// integer, as the commands pass them; implementations decide what is valid
// and throw (for example lpt::PortError) for what is not.

#include "Connector.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lpt {

class PortCatalog; // what else is known of the ports (portio)
class PortState;   // the connector's inputs and the state kept (portio)

struct PortInfo {
    std::string name;        // "parport0"
    std::uint32_t base = 0;  // I/O address of the data register
    std::string device;      // "/dev/parport0"
    bool accessible = false; // the backend can read and write it
    std::string problem;     // why not, and what to do; empty when accessible
    int error = 0;           // the errno behind `problem` (EBUSY when held), or 0
};

// The index in `ports` of the port that has a register at `address`, of the
// accessible ports only unless `any`; nothing when there is none.
inline std::optional<std::size_t> PortAt(const std::vector<PortInfo>& ports, std::uint32_t address,
                                         bool any = false) {
    for (std::size_t i = 0; i < ports.size(); ++i)
        if ((any || ports[i].accessible) && connector::RegisterOf(ports[i].base, address))
            return i;
    return std::nullopt;
}

// Told of each register value the operations read or write, as it happens,
// so that a display can follow a command without reading the port itself.
class RegisterObserver {
public:
    virtual ~RegisterObserver() = default;
    // `written`: the value went into the register; else it was read from it.
    // A control register's value is given as it reads back.
    virtual void Seen(std::int32_t address, std::uint8_t value, bool written) = 0;
};

class PortIo {
public:
    virtual ~PortIo() = default;

    // Non-zero in the low 8 bits means the driver is running.
    virtual std::int32_t IsDriverInstalled() = 0;
    virtual void PortOut(std::int32_t port, std::int32_t value) = 0;
    virtual std::int32_t PortIn(std::int32_t port) = 0;
    virtual void SetPortBit(std::int32_t port, std::int32_t bit) = 0;
    virtual void ClrPortBit(std::int32_t port, std::int32_t bit) = 0;
    virtual void NotPortBit(std::int32_t port, std::int32_t bit) = 0;
    virtual std::int32_t GetPortBit(std::int32_t port, std::int32_t bit) = 0;
    // `fill` is the bit that enters at the free end (non-zero: 1).
    virtual void RightPortShift(std::int32_t port, std::int32_t fill) = 0;
    virtual void LeftPortShift(std::int32_t port, std::int32_t fill) = 0;

    // One or two sentences for the user: which port is in use, or why none
    // is and what to do about it.
    virtual std::string DriverDetail() = 0;

    // The base (data register) address of the port that has a register at
    // `address`; throws as the operations do for an address of no port.
    virtual std::int32_t PortBase(std::int32_t address) = 0;

    // The ports there are, accessible or not, found when the object was
    // made and fixed for its life.
    virtual const std::vector<PortInfo>& Ports() const = 0;

    // Until called again, tells `observer` (null: no one) of every register
    // value. A port layer that cannot tell says nothing.
    virtual void Observe(RegisterObserver* observer) { (void)observer; }

    // Programs that share the port with others claim it only for a piece of
    // work: from BeginWork to the matching EndWork, a port is claimed at its
    // first use and let go at the end. `wait` false: a port another program
    // holds is refused at once (a PortError with EBUSY) instead of waited
    // for. Outside a piece of work each operation is one. Where the port is
    // held for the program's whole life, these do nothing.
    virtual void BeginWork(bool wait) { (void)wait; }
    virtual void EndWork() {}
    // For a program that reads one port again and again (a window, live):
    // the device of the port with a register at `address` stays open
    // between pieces of work, so that each claim finds the lines as this
    // program left them rather than reset; every other port's is let go.
    // Nothing lets go of them all.
    virtual void KeepOpenOnly(std::optional<std::int32_t> address) { (void)address; }
    // Called again and again while a piece of work that may wait waits for
    // a port another program holds (a window keeps painting); empty: none.
    // It must not use the port.
    virtual void WhileWaiting(std::function<void()> idle) { (void)idle; }
    // What the user should know that did not stop the work, each once.
    virtual std::vector<std::string> Warnings() { return {}; }

    // Beyond the operations, where the port layer has them: the ports'
    // facts and why none can be used, and their connector and state. None
    // from a port layer that knows nothing more.
    virtual const PortCatalog* Catalog() const { return nullptr; }
    virtual PortState* State() { return nullptr; }
};

// One piece of work on the port, for its scope.
class PortWork {
public:
    PortWork(PortIo& io, bool wait) : io_(io) { io_.BeginWork(wait); }
    ~PortWork() { io_.EndWork(); }
    PortWork(const PortWork&) = delete;
    PortWork& operator=(const PortWork&) = delete;

private:
    PortIo& io_;
};

} // namespace lpt
