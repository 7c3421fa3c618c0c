/*
 * Emulates the registers of one parallel port in memory, with the levels on its inputs coming from
 * a plug or a printer and from pins a device holds low. A write stores the register value, then
 * tells the printer or looks for a rising nAck, which is counted as an interrupt until
 * takeInterrupts collects it. Register operations run inside a Synced object: on a shared port it
 * claims if needed, locks the file, loads the members and saves them at the end, while on a
 * private port it does nothing. Helpers such as status() and followAck() work on the members and
 * rely on their caller's Synced.
 */
#include "VirtualBackend.h"

#include "PortError.h"
#include "RegisterPortIo.h"

#include <thread>

namespace lpt {

using connector::Pin;
using connector::Register;

namespace {

constexpr std::uint8_t kAck = 0x40; // status bit 6, nAck as the wire has it

std::string SentencePinName(const Pin& pin) {
    std::string name = connector::PinName(pin);
    // toupper is undefined for negative values, so the character goes through unsigned char first.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// A printer gets an unfitted plug here; the shared port's constructor adds the printer itself
// afterwards.
VirtualPlug PlugFor(sharedvirtual::Fitted fitted) {
    return fitted == sharedvirtual::Fitted::Loopback ? VirtualPlug::Loopback() : VirtualPlug();
}

std::string Describe(sharedvirtual::Fitted fitted, const std::string& name) {
    const std::string shared = "shared as '" + name + "', ";
    switch (fitted) {
    case sharedvirtual::Fitted::Nothing:
        break;
    case sharedvirtual::Fitted::Loopback:
        return shared + "loopback plug fitted";
    case sharedvirtual::Fitted::Printer:
        return shared + "printer attached";
    }
    return shared + "no hardware";
}

} // namespace

// A shared port's state, read into the members for one operation and
// written back after it, under the file's lock. A program that holds the
// port for its life (not sharing it) claims it at its first operation.
class VirtualBackend::Synced {
public:
    // `claim` false: for a device on the connector, which needs no claim.
    explicit Synced(VirtualBackend& port, bool claim = true) : port_(port) {
        // A private port has no file: its members are the state, and the destructor finds nothing
        // to save.
        if (!port_.file_)
            return;
        // The claim comes before the lock, so that a wait for another holder is not spent with the
        // file locked. If it throws PortBusy, nothing has been loaded and nothing is written back.
        if (claim && !port_.share_ && !port_.file_->claimed())
            port_.claim(0, Wait::Bounded);
        locked_.emplace(*port_.file_);
        // Interrupts seen during this operation are this program's to take only if it holds the
        // claim.
        port_.counting_ = port_.file_->claimed();
        port_.load(locked_->state());
    }
    // Runs when the operation throws as well, and then saves whatever the members hold. locked_ is
    // destroyed after this body, so the save still happens under the lock.
    ~Synced() {
        if (locked_)
            port_.save(locked_->state());
    }
    Synced(const Synced&) = delete;
    Synced& operator=(const Synced&) = delete;

private:
    VirtualBackend& port_;
    std::optional<SharedVirtualFile::Locked> locked_;
};

// The description reads plug before plug_ moves from it, and ackHigh_ reads plug_, data_ and
// control_; both depend on the order in which the class declares its members. Starting ackHigh_
// from the real level keeps the first look at nAck from counting an edge that never happened.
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
    // Gives the printer the port's starting levels, before any program writes.
    printer_->write(data_, control_);
}

VirtualBackend::VirtualBackend(sharedvirtual::Fitted fitted, SharedPort shared)
    : VirtualBackend(PlugFor(fitted)) {
    // The printer must exist before load(), which restores its state only when there is one.
    if (fitted == sharedvirtual::Fitted::Printer)
        printer_.emplace();
    file_ = std::make_unique<SharedVirtualFile>(shared.name, fitted, shared.directory);
    ports_[0].device = Describe(fitted, shared.name);
    share_ = shared.share;
    claimTimeout_ = shared.claimTimeout;
    SharedVirtualFile::Locked locked(*file_);
    // Replaces the starting values set by the delegated constructor with those in the file, which
    // another program may have changed already.
    load(locked.state());
}

// load() and save() must cover the same fields: one that is only loaded would lose its changes at
// the next operation. What belongs to this program alone, such as share_, idle_ and counting_,
// stays out of the file.
void VirtualBackend::load(const sharedvirtual::State& s) {
    data_ = s.data;
    control_ = s.control;
    low_ = connector::PinSet::FromBits(s.low);
    ackHigh_ = s.ackHigh;
    pending_ = s.pending;
    total_ = s.total;
    acks_ = s.acks;
    if (printer_)
        printer_->restore(s.printer);
}

void VirtualBackend::save(sharedvirtual::State& s) const {
    s.data = data_;
    s.control = control_;
    s.low = low_.bits();
    s.ackHigh = ackHigh_;
    s.pending = pending_;
    s.total = total_;
    s.acks = acks_;
    if (printer_)
        s.printer = printer_->state();
}

// Returns at once for a private port or when the first try succeeds. Only Wait::Bounded goes on
// trying, every 2 ms until claimTimeout_ has passed; otherwise one failed try throws PortBusy.
void VirtualBackend::claim(std::size_t, Wait wait) {
    if (!file_ || file_->tryClaim())
        return;
    // Looked at again and again, as a real port's claim does, for as long.
    if (wait == Wait::Bounded) {
        const auto until = std::chrono::steady_clock::now() + claimTimeout_;
        do {
            if (idle_)
                idle_();
            if (file_->tryClaim())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < until);
        // The last sleep may run past the deadline, so the port gets one more try before the claim
        // is given up.
        if (file_->tryClaim())
            return;
    }
    const std::string holder = file_->holder();
    throw PortBusy("The shared virtual port '" + file_->name() + "' (" + HexAddress(kBase) +
                       ") is held by another program" +
                       (holder.empty() ? std::string() : " (" + holder + ")") +
                       (share_ ? ": try again when it is done."
                               : ": end it or wait until it is done, then start this tool again."),
                   holder);
}

// Without share_, the next register operation claims the port again through Synced.
void VirtualBackend::release(std::size_t) {
    if (file_)
        file_->release();
}

std::string VirtualBackend::stateNote() const {
    if (!file_)
        return {};
    return "The virtual port is shared as '" + file_->name() + "' (" + file_->path() +
           "): other programs of this user that name it see and change the same port.";
}

std::uint8_t VirtualBackend::pulled(Register reg, std::uint8_t value) const {
    if (low_.empty())
        return value;
    // Only pins that are inputs at the moment are pulled. A data pin held low has no effect while
    // the port drives the data lines, and shows again once control bit 5 is set.
    for (const Pin& pin : connector::Pins())
        if (pin.reg == reg && low_.contains(pin.number) &&
            connector::DirectionOf(pin, control_) == connector::Direction::In) {
            const auto bit = static_cast<std::uint8_t>(1u << pin.bit);
            // The register bit for a low wire depends on the line. From an idle 0x7F, nAck held
            // low clears bit 6 and gives 0x3F, while the inverted Busy held low sets bit 7 and
            // gives 0xFF.
            value = static_cast<std::uint8_t>(connector::RegisterBitFor(pin, false) ? value | bit
                                                                                    : value & ~bit);
        }
    return value;
}

std::uint8_t VirtualBackend::status() const {
    if (printer_)
        return pulled(Register::Status, StatusRegister(printer_->statusLevels()));
    return pulled(Register::Status, plug_.readStatus(data_, control_));
}

// Works without a claim, so that one program can play the device while another holds the port. The
// checks come after Synced has loaded the state, because whether a data pin is an input depends on
// the current control_.
void VirtualBackend::setInput(std::size_t, int number, bool high) {
    const Synced synced(*this, false);
    const Pin* pin = connector::FindPin(number);
    if (pin == nullptr || pin->ground())
        throw PortError("Pin " + std::to_string(number) +
                        " carries no signal: a device on the connector drives pins 2 to 13 "
                        "and 15.");
    if (pin->reg == Register::Control)
        throw PortError(SentencePinName(*pin) +
                        " is an output: the port drives it, and a device on the connector only "
                        "reads it. Drive it with drive.");
    if (connector::DirectionOf(*pin, control_) == connector::Direction::Out)
        throw PortError(SentencePinName(*pin) +
                        " is an output now: the port drives the data lines while bit 5 of the "
                        "control register " +
                        HexAddress(kBase + connector::Offset(Register::Control)) +
                        " is 0. Set that bit to make them inputs.");
    if (printer_ && pin->reg == Register::Status)
        throw PortError(SentencePinName(*pin) +
                        " is driven by the printer attached to the virtual port: it says "
                        "itself what it answers.");
    if (const int other = plug_.partner(number); other != 0)
        throw PortError(SentencePinName(*pin) + " is wired by the loopback plug to " +
                        connector::PinName(*connector::FindPin(other)) +
                        ", which drives it: drive that pin instead, or use a port without the "
                        "plug.");
    // High means letting go of the pin, not driving it: the plug or the pull-ups then decide its
    // level.
    low_.set(number, !high);
    // A device that pulses nAck interrupts the program holding the port.
    if (file_)
        counting_ = file_->heldByAnyone();
    // With a printer, nAck cannot change here, as its status pins were refused above.
    if (!printer_)
        followAck(status());
}

std::uint8_t VirtualBackend::readData(std::size_t) {
    const Synced synced(*this);
    // As on the original PC port, the data register reads the wires.
    return pulled(Register::Data, plug_.readData(data_, control_));
}

void VirtualBackend::writeData(std::size_t, std::uint8_t value) {
    const Synced synced(*this);
    // Stored first, since both the printer and status() work from data_. Through a loopback plug
    // this write alone can raise nAck, so the edge is looked for at once.
    data_ = value;
    if (printer_)
        printer_->write(data_, control_);
    else
        followAck(status());
}

std::uint8_t VirtualBackend::readStatus(std::size_t) {
    const Synced synced(*this);
    const std::uint8_t value = status();
    if (!printer_)
        followAck(value);
    return value;
}

std::uint8_t VirtualBackend::readControl(std::size_t) {
    const Synced synced(*this);
    return control_;
}

void VirtualBackend::writeControl(std::size_t, std::uint8_t value) {
    const Synced synced(*this);
    // The unused bits are dropped here, so they read back as 0.
    control_ = static_cast<std::uint8_t>(value & ~connector::kControlUnused);
    if (printer_)
        printer_->write(data_, control_);
    else
        followAck(status());
}

// Compares nAck with the level at the last look: 0x3F followed by 0x7F counts one interrupt, and
// another 0x7F counts none. total_ grows with every counted edge, pending_ only when the port is
// held.
void VirtualBackend::followAck(std::uint8_t status) {
    const bool high = (status & kAck) != 0;
    // As with ppdev, the interrupt is enabled for the holder whatever the
    // program writes to control bit 4.
    if (high && !ackHigh_ && withIrq_ && plug_.interrupts()) {
        if (counting_)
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
    // Adds only what is new: with acks_ at 5 and 8 acknowledged, 3 are counted. acks_ moves on
    // even when nobody is counting, so a later holder is not handed old pulses.
    const std::uint64_t acks = printer_->acknowledged();
    if (counting_)
        pending_ += static_cast<std::uint32_t>(acks - acks_);
    total_ += acks - acks_;
    acks_ = acks;
}

// Taking clears the count, and on a shared port the zero is saved to the file, so each interrupt
// is handed out once.
std::uint32_t VirtualBackend::takeInterrupts(std::size_t) {
    const Synced synced(*this);
    if (printer_)
        followPrinter();
    const std::uint32_t count = pending_;
    pending_ = 0;
    return count;
}

// A plug changes nothing while we wait, so whatever will arrive has
// arrived; a printer's pulse ends on its own clock, and a shared port's
// inputs change when another program sets them.
std::uint32_t VirtualBackend::awaitInterrupts(std::size_t port, std::chrono::milliseconds timeout) {
    std::uint32_t count = takeInterrupts(port);
    if ((!printer_ && !file_) || !withIrq_)
        return count;
    MonotonicClock monotonic;
    // The wait runs on the printer's own clock, so that a manual clock moves both the wait and the
    // pulse it waits for.
    Clock& clock = printer_ ? printer_->clock() : monotonic;
    const std::int64_t end = clock.now() + std::chrono::nanoseconds(timeout).count();
    while (count == 0 && clock.now() < end) {
        // Sleeps 1 ms between looks. The file is locked only inside takeInterrupts, which leaves
        // other programs room to change the inputs meanwhile.
        clock.sleepFor(1'000'000);
        count = takeInterrupts(port);
    }
    return count;
}

std::optional<std::uint64_t> VirtualBackend::interruptTotal(std::size_t) const {
    if (!withIrq_)
        return std::nullopt;
    // Only looks: it makes no claim and writes nothing back. A temporary printer restored from the
    // file tells how many pulses have ended by now. With total 10, acks 4 and 6 acknowledged the
    // answer is 12, and followPrinter() still counts those two later.
    if (file_) {
        try {
            SharedVirtualFile::Locked locked(*file_);
            const sharedvirtual::State& s = locked.state();
            if (!printer_)
                return s.total;
            VirtualPrinter now;
            now.restore(s.printer);
            return s.total + (now.acknowledged() - s.acks);
        } catch (const PortError&) {
            // A file that cannot be used makes the total unknown; the error does not reach the
            // caller.
            return std::nullopt;
        }
    }
    if (printer_)
        return total_ + (printer_->acknowledged() - acks_);
    return total_;
}

// The port is private to the returned object and has its interrupt.
std::unique_ptr<PortIo> OpenVirtualPort(VirtualPlug plug) {
    return std::make_unique<RegisterPortIo>(std::make_unique<VirtualBackend>(std::move(plug)));
}

} // namespace lpt
