#include "VirtualBackend.h"

#include "RegisterPortIo.h"

namespace lpt {

namespace {

constexpr std::uint8_t kAck = 0x40; // status bit 6, nAck as the wire has it

} // namespace

VirtualBackend::VirtualBackend(VirtualPlug plug, bool withIrq)
    : ports_{PortInfo{"virtual port",
                      kBase,
                      plug.fitted() ? "built in, loopback plug fitted" : "built in, no hardware",
                      true,
                      {}}},
      plug_(std::move(plug)), withIrq_(withIrq),
      ackHigh_((plug_.readStatus(data_, control_) & kAck) != 0) {}

VirtualBackend::VirtualBackend(VirtualPrinter printer)
    : ports_{PortInfo{"virtual port", kBase, "built in, printer attached", true, {}}},
      printer_(std::move(printer)) {
    printer_->write(data_, control_);
}

std::uint8_t VirtualBackend::readData(std::size_t) {
    // As on the original PC port, the data register reads the wires.
    return plug_.readData(data_, control_);
}

void VirtualBackend::writeData(std::size_t, std::uint8_t value) {
    data_ = value;
    if (printer_)
        printer_->write(data_, control_);
    else
        followAck(plug_.readStatus(data_, control_));
}

std::uint8_t VirtualBackend::readStatus(std::size_t) {
    if (printer_)
        return StatusRegister(printer_->statusLevels());
    const std::uint8_t status = plug_.readStatus(data_, control_);
    followAck(status);
    return status;
}

std::uint8_t VirtualBackend::readControl(std::size_t) {
    return control_;
}

void VirtualBackend::writeControl(std::size_t, std::uint8_t value) {
    control_ = static_cast<std::uint8_t>(value & ~connector::kControlUnused);
    if (printer_)
        printer_->write(data_, control_);
    else
        followAck(plug_.readStatus(data_, control_));
}

void VirtualBackend::followAck(std::uint8_t status) {
    const bool high = (status & kAck) != 0;
    // As with ppdev, the interrupt is enabled for the holder whatever the
    // program writes to control bit 4.
    if (high && !ackHigh_ && withIrq_ && plug_.interrupts()) {
        ++pending_;
        ++total_;
    }
    ackHigh_ = high;
}

PortFacts VirtualBackend::facts(std::size_t) const {
    PortFacts f;
    f.irq = withIrq_ ? Channel::Of(kIrq) : Channel::NoChannel();
    f.dma = Channel::NoChannel();
    f.modes = {"PCSPP", "TRISTATE"};
    return f;
}

// The printer's nAck pulses end in their own time, read or not.
void VirtualBackend::followPrinter() {
    const std::uint64_t acks = printer_->acknowledged();
    pending_ += static_cast<std::uint32_t>(acks - acks_);
    total_ += acks - acks_;
    acks_ = acks;
}

std::uint32_t VirtualBackend::takeInterrupts(std::size_t) {
    if (printer_)
        followPrinter();
    const std::uint32_t count = pending_;
    pending_ = 0;
    return count;
}

// A plug changes nothing while we wait, so whatever will arrive has
// arrived; a printer's pulse ends on its own clock.
std::uint32_t VirtualBackend::awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) {
    std::uint32_t count = takeInterrupts(port);
    if (!printer_ || !withIrq_)
        return count;
    VirtualClock& clock = printer_->clock();
    const std::int64_t end = clock.now() + std::chrono::nanoseconds(timeout).count();
    while (count == 0 && clock.now() < end) {
        clock.sleepFor(1'000'000);
        count = takeInterrupts(port);
    }
    return count;
}

std::optional<std::uint64_t> VirtualBackend::interruptTotal(std::size_t) const {
    if (!withIrq_)
        return std::nullopt;
    if (printer_)
        return total_ + (printer_->acknowledged() - acks_);
    return total_;
}

std::unique_ptr<PortIo> OpenVirtualPort(VirtualPlug plug) {
    return std::make_unique<RegisterPortIo>(std::make_unique<VirtualBackend>(std::move(plug)));
}

} // namespace lpt
