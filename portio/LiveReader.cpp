/*
 * Reads one port again and again for a view and works out which pins each reading changed.
 * choose() sets the port, forgets the pins and takes a new starting count of interrupts. read()
 * then claims the port, takes a snapshot and hands its registers to the pin model, which compares
 * them with the ones it kept. A busy port gives a skipped reading and leaves the model as it was.
 * Interrupt totals are looked up by the chosen base at each call.
 */
#include "LiveReader.h"

#include "PinCommands.h"
#include "PortError.h"
#include "RegisterBackend.h"

#include <cerrno>

namespace lpt {

using connector::Pin;
using connector::PinSet;

namespace {

PinState StateOf(const Pin& pin, const std::optional<connector::Registers>& registers) {
    if (!registers || pin.ground())
        return {};
    return {true, connector::DirectionOf(pin, registers->control),
            connector::IsHigh(pin, *registers)};
}

// Two unknown states are equal, so ground pins are never reported. The first reading after
// forget() reports every other pin whatever its level, since `known` alone makes the states
// differ.
PinSet Differences(const std::optional<connector::Registers>& a,
                   const std::optional<connector::Registers>& b) {
    PinSet changed;
    for (const Pin& pin : connector::Pins())
        if (StateOf(pin, a) != StateOf(pin, b))
            changed.insert(pin.number);
    return changed;
}

} // namespace

PinSet PinModel::update(const connector::Registers& registers) {
    const PinSet changed = Differences(registers_, registers);
    registers_ = registers;
    return changed;
}

PinSet PinModel::forget() {
    const PinSet changed = Differences(registers_, std::nullopt);
    registers_.reset();
    return changed;
}

PinState PinModel::state(const Pin& pin) const {
    return StateOf(pin, registers_);
}

LiveReader::LiveReader(PortIo& io, std::function<bool()> busy) : io_(io), busy_(std::move(busy)) {}

LiveReader::~LiveReader() {
    if (live_)
        io_.KeepOpenOnly(std::nullopt);
}

PinSet LiveReader::choose(std::optional<std::int32_t> base) {
    base_ = base;
    // Cleared first, so that no port, or one without facts, does not keep the line of the port
    // before. base_ must be set by now: interruptTotal() below finds the port by it.
    irq_ = {};
    if (const PortCatalog* catalog = io_.Catalog(); base_ && catalog != nullptr)
        if (const auto index = PortAt(io_.Ports(), static_cast<std::uint32_t>(*base_)))
            irq_ = catalog->facts(*index).irq;
    interruptsAtStart_ = irq_.state == Channel::State::Number ? interruptTotal() : std::nullopt;
    return pins_.forget();
}

void LiveReader::setLive(bool live) {
    live_ = live;
    if (!live)
        io_.KeepOpenOnly(std::nullopt);
}

LiveReader::Reading LiveReader::read() {
    if (!base_)
        return {};
    // Our own command has the port, or waits for it: for now it is as good
    // as another program's.
    if (busy_ && busy_())
        return {Reading::Outcome::Held, {}, {}};
    try {
        // Comes before the claim, so that the device is already kept open when the PortWork below
        // ends.
        if (live_)
            io_.KeepOpenOnly(*base_);
        const PortWork work(io_, false);
        const pins::Snapshot snapshot = pins::ReadPort(io_, *base_);
        return {Reading::Outcome::Read, pins_.update(snapshot.registers), {}};
    } catch (const PortBusy& busy) {
        // Skipped, not failed: the next reading shows what the other
        // program left.
        return {Reading::Outcome::Held, {}, busy.holder()};
    }
}

std::optional<std::uint64_t> LiveReader::interruptTotal() const {
    const PortCatalog* catalog = io_.Catalog();
    if (!base_ || catalog == nullptr)
        return std::nullopt;
    const auto index = PortAt(io_.Ports(), static_cast<std::uint32_t>(*base_));
    if (!index)
        return std::nullopt;
    return catalog->interruptTotal(*index);
}

std::optional<std::uint64_t> LiveReader::interruptsSinceStart() const {
    if (!interruptsAtStart_)
        return std::nullopt;
    const std::optional<std::uint64_t> total = interruptTotal();
    // A count that went back is another boot's or another port's.
    if (!total || *total < *interruptsAtStart_)
        return std::nullopt;
    return *total - *interruptsAtStart_;
}

bool PortGone(const std::exception& error) {
    const auto* port = dynamic_cast<const PortError*>(&error);
    if (port == nullptr || port->code().category() != std::system_category())
        return false;
    // A PortError made without a code gets here too, as an empty error_code is of the system
    // category with value 0; it falls to the default.
    switch (port->code().value()) {
    case ENODEV:
    case ENXIO:
    case ENOENT:
        return true;
    default:
        return false;
    }
}

} // namespace lpt
