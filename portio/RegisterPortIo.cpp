/*
 * Carries out byte, bit and shift operations on port registers by turning an address into a port
 * and a register, then calling the backend. An operation that touches a register opens a Work,
 * resolves the address, which claims the port on a sharing backend, and goes through read or
 * write, where the control register's unused bits are dealt with and the observer is told. Ports
 * claimed on the way gather in claimed_ and are released together when the outermost piece of work
 * ends, so resolve has to run inside one.
 */
#include "RegisterPortIo.h"

#include "PortError.h"

namespace lpt {

namespace {

using connector::kControlUnused;
using connector::Offset;
using connector::Register;

// The text starts with a space because the caller's sentence stops at "Known ports:". Ports that
// are listed but not accessible appear too. A port based at 0x378 shows status at 0x379 and
// control at 0x37A.
std::string knownPorts(const std::vector<PortInfo>& ports) {
    std::string text;
    for (const PortInfo& p : ports) {
        text += text.empty() ? " " : "; ";
        text += p.name + " at " + HexAddress(p.base) + " (data " +
                HexAddress(p.base + Offset(Register::Data)) + ", status " +
                HexAddress(p.base + Offset(Register::Status)) + ", control " +
                HexAddress(p.base + Offset(Register::Control)) + ")";
    }
    return text;
}

// Takes the full 32-bit value so that the range is tested before narrowing: 256 is refused, where
// a bare cast would write 0, and -1 would become 255.
std::uint8_t checkedValue(std::int32_t value, std::int32_t address) {
    if (value < 0 || value > 255)
        throw PortError(
            "The value " + std::to_string(value) + " does not fit the 8-bit register at " +
            HexAddress(static_cast<std::uint32_t>(address)) + "; use a value from 0 to 255.");
    return static_cast<std::uint8_t>(value);
}

// The range test comes before the shift, which is undefined for a negative count. Bit 3 gives
// 0x08.
std::uint8_t bitMask(std::int32_t bit) {
    if (bit < 0 || bit > 7)
        throw PortError("Bit number " + std::to_string(bit) +
                        " does not exist; a port register has bits 0 to 7.");
    return static_cast<std::uint8_t>(1u << bit);
}

} // namespace

// What a backend gets when it does not override this: a PortError for every port and pin.
void PortState::setInput(std::size_t, int, bool) {
    throw PortError("A machine's port reads its inputs from what is plugged into it: only a "
                    "virtual port's inputs are set by a program (--virtual).");
}

// ports_ refers to the vector inside the backend given here, so that vector must live as long as
// this object; a wrapping backend has to keep the inner one alive. shares_ is read once and stays
// as it is after wrapBackend.
RegisterPortIo::RegisterPortIo(std::unique_ptr<RegisterBackend> backend)
    : backend_(std::move(backend)), ports_(backend_->ports()), shares_(backend_->shares()) {}

// Brackets a single operation, so that a port it claimed is released even when the operation
// throws. io_ stays null, and both ends do nothing, when the backend does not share or a piece of
// work is already open.
class RegisterPortIo::Work {
public:
    explicit Work(RegisterPortIo& io) : io_(io.shares_ && io.depth_ == 0 ? &io : nullptr) {
        if (io_ != nullptr)
            io_->BeginWork(true);
    }
    ~Work() {
        if (io_ != nullptr)
            io_->EndWork();
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

private:
    RegisterPortIo* io_;
};

// Only the outermost call decides about waiting: after BeginWork(false), a nested BeginWork(true)
// still leaves claims failing at once.
void RegisterPortIo::BeginWork(bool wait) {
    if (depth_++ == 0)
        wait_ = wait;
}

// A call with nothing begun is ignored, which keeps depth_ from going negative. Ending a nested
// piece only lowers the count; the ports stay claimed for the outer one.
void RegisterPortIo::EndWork() {
    if (depth_ == 0 || --depth_ > 0)
        return;
    for (std::size_t port : claimed_)
        backend_->release(port);
    claimed_.clear();
}

void RegisterPortIo::claim(std::size_t port) {
    backend_->claim(port, wait_ ? RegisterBackend::Wait::Bounded : RegisterBackend::Wait::Never);
    // Noted only after the backend's claim has returned: a claim that throws leaves nothing to
    // release.
    claimed_.push_back(port);
}

// The error path is kept out of line so the lookup that every operation makes
// stays small enough to inline: on a real port each operation is one ioctl,
// and the layer should add next to nothing to it.
void RegisterPortIo::refuse(std::int32_t address) const {
    const auto where = static_cast<std::uint32_t>(address);
    // The caller's lookup found no accessible port. Searching again among all of them lets a port
    // that exists but cannot be used report its own problem, with the system error if there was
    // one.
    if (const auto index = PortAt(ports_, where, /*any=*/true)) {
        const PortInfo& p = ports_[*index];
        throw PortError(p.problem, p.error != 0 ? SystemErrorCode(p.error) : std::error_code{});
    }
    if (ports_.empty())
        throw PortError("There is no parallel port register at " + HexAddress(where) +
                        ": no parallel port was found. " + backend_->unavailableReason());
    throw NoRegisterError("There is no parallel port register at " + HexAddress(where) +
                              ". Known ports:" + knownPorts(ports_) + ".",
                          where);
}

// Says what the user did, not which operation of ours refused it.
void RegisterPortIo::readOnly(std::int32_t address, const char* /*operation*/) const {
    throw PortError("The status register at " + HexAddress(static_cast<std::uint32_t>(address)) +
                    " is read-only: write to the data (base) or control (base+2) register "
                    "instead.");
}

// The lookup precedes the claim, so a wrong address claims nothing.
inline RegisterPortIo::Target RegisterPortIo::resolve(std::int32_t address) {
    const auto where = static_cast<std::uint32_t>(address);
    const auto i = PortAt(ports_, where);
    if (!i)
        refuse(address);
    // Within one piece of work a port is claimed at its first use and found claimed afterwards, so
    // it enters claimed_ once.
    if (shares_ && !backend_->claimed(*i))
        claim(*i);
    return {*i, *connector::RegisterOf(ports_[*i].base, where), address};
}

inline std::uint8_t RegisterPortIo::read(const Target& t) {
    std::uint8_t value = 0;
    switch (t.reg) {
    case Register::Data:
        value = backend_->readData(t.port);
        break;
    case Register::Status:
        value = backend_->readStatus(t.port);
        break;
    case Register::Control:
    case Register::Ground:
        // The unused bits are reported as ones whatever the backend returned, and the observer
        // below sees the same value as the caller.
        value = static_cast<std::uint8_t>(backend_->readControl(t.port) | kControlUnused);
        break;
    }
    if (observer_ != nullptr) [[unlikely]]
        observer_->Seen(t.address, value, false);
    return value;
}

inline void RegisterPortIo::write(const Target& t, std::uint8_t value, const char* operation) {
    switch (t.reg) {
    case Register::Data:
        backend_->writeData(t.port, value);
        break;
    case Register::Status:
        // Does not return, so the status case cannot run on into the control write.
        readOnly(t.address, operation);
    case Register::Control:
    case Register::Ground:
        backend_->writeControl(t.port, static_cast<std::uint8_t>(value & ~kControlUnused));
        // The backend got these bits as zeros; the observer gets them as ones, to match what a
        // read reports.
        value |= kControlUnused;
        break;
    }
    if (observer_ != nullptr) [[unlikely]]
        observer_->Seen(t.address, value, true);
}

template <typename Change>
void RegisterPortIo::modify(std::int32_t address, const char* operation, Change change) {
    // One piece of work spans the read and the write, so a shared port is not released between
    // them.
    const Work work(*this);
    const Target t = resolve(address);
    if (t.reg == Register::Status)
        readOnly(t.address, operation); // before the read, so the port is not touched
    write(t, change(read(t)), operation);
}

// Goes by the list alone and claims nothing; a port that is listed but refused does not count.
std::int32_t RegisterPortIo::IsDriverInstalled() {
    for (const PortInfo& p : ports_)
        if (p.accessible)
            return 1;
    return 0;
}

void RegisterPortIo::PortOut(std::int32_t port, std::int32_t value) {
    const Work work(*this);
    const Target t = resolve(port);
    // The address was resolved first, so a bad address is reported before a bad value. For the
    // status register, a value such as 300 is refused for its range before the register is refused
    // as read-only.
    write(t, checkedValue(value, port), "PortOut");
}

std::int32_t RegisterPortIo::PortIn(std::int32_t port) {
    const Work work(*this);
    return read(resolve(port));
}

void RegisterPortIo::SetPortBit(std::int32_t port, std::int32_t bit) {
    // Made before modify, so a bad bit number is refused before any port is claimed or read.
    const std::uint8_t mask = bitMask(bit);
    modify(port, "SetPortBit", [mask](std::uint8_t v) { return std::uint8_t(v | mask); });
}

void RegisterPortIo::ClrPortBit(std::int32_t port, std::int32_t bit) {
    const std::uint8_t mask = bitMask(bit);
    modify(port, "ClrPortBit", [mask](std::uint8_t v) { return std::uint8_t(v & ~mask); });
}

void RegisterPortIo::NotPortBit(std::int32_t port, std::int32_t bit) {
    const std::uint8_t mask = bitMask(bit);
    // Flips just the one bit: with bit 0, 0x03 becomes 0x02.
    modify(port, "NotPortBit", [mask](std::uint8_t v) { return std::uint8_t(v ^ mask); });
}

std::int32_t RegisterPortIo::GetPortBit(std::int32_t port, std::int32_t bit) {
    const std::uint8_t mask = bitMask(bit);
    const Work work(*this);
    return (read(resolve(port)) & mask) != 0 ? 1 : 0;
}

void RegisterPortIo::RightPortShift(std::int32_t port, std::int32_t fill) {
    // Any nonzero fill enters at bit 7, and bit 0 is lost: 0x81 with a fill becomes 0xC0.
    const std::uint8_t in = fill != 0 ? 0x80 : 0x00;
    modify(port, "RightPortShift", [in](std::uint8_t v) { return std::uint8_t((v >> 1) | in); });
}

void RegisterPortIo::LeftPortShift(std::int32_t port, std::int32_t fill) {
    const std::uint8_t in = fill != 0 ? 0x01 : 0x00;
    // The shift is done in int, and the cast drops what leaves bit 7: 0x81 with a fill gives
    // 0x103, stored as 0x03.
    modify(port, "LeftPortShift", [in](std::uint8_t v) { return std::uint8_t((v << 1) | in); });
}

// Knowing the port is no work on it: nothing is claimed.
std::int32_t RegisterPortIo::PortBase(std::int32_t address) {
    return static_cast<std::int32_t>(ports_[portIndex(address)].base);
}

std::size_t RegisterPortIo::portIndex(std::int32_t address) const {
    if (const auto i = PortAt(ports_, static_cast<std::uint32_t>(address)))
        return *i;
    refuse(address);
}

void RegisterPortIo::KeepOpenOnly(std::optional<std::int32_t> address) {
    // An address of no accessible port does not throw here; it acts like no address, and no device
    // is kept open.
    backend_->keepOpenOnly(address ? PortAt(ports_, static_cast<std::uint32_t>(*address))
                                   : std::nullopt);
}

std::string RegisterPortIo::DriverDetail() {
    std::string inUse;
    std::string problems;
    for (const PortInfo& p : backend_->ports()) {
        if (p.accessible) {
            inUse += inUse.empty() ? "" : ", ";
            inUse += p.name + " at " + HexAddress(p.base) + " (" + p.device + ")";
        } else {
            problems += problems.empty() ? "" : " ";
            problems += p.problem;
        }
    }
    // One usable port is enough to leave out the problems of the others. Without any, the ports'
    // own problems come first, and the backend's general reason is used only when no port gave
    // one.
    if (!inUse.empty()) {
        const std::string note = backend_->stateNote();
        return "Port in use: " + inUse + "." + (note.empty() ? "" : " " + note);
    }
    if (!problems.empty())
        return problems;
    return backend_->unavailableReason();
}

} // namespace lpt
