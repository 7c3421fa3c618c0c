#pragma once

#include "RegisterBackend.h"
#include "VirtualPlug.h"
#include "VirtualPrinter.h"

#include <memory>
#include <optional>

namespace lpt {

// One port at $378, for trying the tool without hardware: nothing plugged
// in, a virtual loopback plug, or a printer. Its state lives as long as the
// object. Like a PC port with its interrupt enabled, it raises an interrupt
// on each rising edge of nAck (pin 10), on IRQ 7 unless made without one.
class VirtualBackend final : public RegisterBackend {
public:
    static constexpr std::uint32_t kBase = 0x378;
    static constexpr int kIrq = 7;
    // Every input line floats high through the port's pull-ups: the five
    // status lines read 1, and Busy (bit 7) reads 0 because the port inverts
    // it; the three unused low bits read 1 as on common chipsets.
    static constexpr std::uint8_t kIdleStatus = 0x7F;
    // nInit and nSelectIn high, as the kernel leaves a port it initialised.
    static constexpr std::uint8_t kInitialControl = 0x0C;

    explicit VirtualBackend(VirtualPlug plug = {}, bool withIrq = true);
    explicit VirtualBackend(VirtualPrinter printer);

    const std::vector<PortInfo>& ports() const override { return ports_; }
    std::string unavailableReason() const override { return {}; }
    std::uint8_t readData(std::size_t port) override;
    void writeData(std::size_t port, std::uint8_t value) override;
    std::uint8_t readStatus(std::size_t port) override;
    std::uint8_t readControl(std::size_t port) override;
    void writeControl(std::size_t port, std::uint8_t value) override;
    PortFacts facts(std::size_t port) const override;
    std::uint32_t takeInterrupts(std::size_t port) override;
    std::uint32_t awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) override;
    std::optional<std::uint64_t> interruptTotal(std::size_t port) const override;

    // What the data lines drive while they are outputs; the data register
    // reads the wires, which a plug may pull.
    std::uint8_t latch() const { return data_; }
    // The printer attached, if one is.
    const VirtualPrinter* printer() const { return printer_ ? &*printer_ : nullptr; }

private:
    // Counts an interrupt when nAck, as `status` has it, rose since the last
    // look.
    void followAck(std::uint8_t status);
    void followPrinter();

    std::vector<PortInfo> ports_;
    VirtualPlug plug_;
    bool withIrq_ = true;
    std::optional<VirtualPrinter> printer_;
    std::uint64_t acks_ = 0; // the printer's, as last counted
    std::uint8_t data_ = 0;
    std::uint8_t control_ = kInitialControl;
    bool ackHigh_ = true;
    std::uint32_t pending_ = 0;
    std::uint64_t total_ = 0;
};

class PortIo;
std::unique_ptr<PortIo> OpenVirtualPort(VirtualPlug plug = {});

} // namespace lpt
