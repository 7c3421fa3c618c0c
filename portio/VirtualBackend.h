#pragma once

#include "RegisterBackend.h"
#include "SharedVirtual.h"
#include "VirtualPlug.h"
#include "VirtualPrinter.h"

#include <memory>
#include <optional>

namespace lpt {

// One port at $378, for trying the tool without hardware: nothing plugged
// in, a virtual loopback plug, or a printer. Its state lives as long as the
// object, or, shared under a name, in a file that other programs of the user
// read and write too (SharedVirtual.h). Like a PC port with its interrupt
// enabled, it raises an interrupt on each rising edge of nAck (pin 10), on
// IRQ 7 unless made without one.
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

    struct SharedPort {
        std::string name;
        // Claimed only while there is work for it (the window, the prompt),
        // not from the first operation to the object's end.
        bool share = false;
        std::string directory = sharedvirtual::DefaultDirectory();
        // As long as a claim waits for a real port held by another program.
        std::chrono::milliseconds claimTimeout{1000};
    };
    // The shared port `shared.name`, made with `fitted` when new; throws
    // PortError when it cannot be used (SharedVirtualFile). Its printer
    // answers on the monotonic clock, which every program reads alike, so
    // whichever program reads the port next sees the answer due by then.
    VirtualBackend(sharedvirtual::Fitted fitted, SharedPort shared);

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
    void setInput(std::size_t port, int pin, bool high) override;
    bool setsInputs() const override { return file_ != nullptr; }

    bool shares() const override { return share_; }
    bool claimed(std::size_t) const override { return !file_ || file_->claimed(); }
    void claim(std::size_t port, Wait wait) override;
    void release(std::size_t) override;
    void whileWaiting(std::function<void()> idle) override { idle_ = std::move(idle); }
    std::string stateNote() const override;

    // What the data lines drive while they are outputs; the data register
    // reads the wires, which a plug may pull.
    std::uint8_t latch() const { return data_; }
    // The printer attached, if one is.
    const VirtualPrinter* printer() const { return printer_ ? &*printer_ : nullptr; }

    // The shared port's file; null for a port of this object alone.
    SharedVirtualFile* sharedFile() const { return file_.get(); }

private:
    class Synced;
    // The state a shared port's file holds, in and out of the members.
    void load(const sharedvirtual::State& state);
    void save(sharedvirtual::State& state) const;
    // `value` of register `reg` as the port reads it with the pins a device
    // holds low.
    std::uint8_t pulled(connector::Register reg, std::uint8_t value) const;
    std::uint8_t status() const;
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
    connector::PinSet low_; // input pins a device holds low

    std::unique_ptr<SharedVirtualFile> file_;
    bool share_ = false;
    std::chrono::milliseconds claimTimeout_{0};
    std::function<void()> idle_;
    // Whether an interrupt now is this program's to take: it holds the port.
    bool counting_ = true;
};

class PortIo;
std::unique_ptr<PortIo> OpenVirtualPort(VirtualPlug plug = {});

} // namespace lpt
