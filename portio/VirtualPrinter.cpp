#include "VirtualPrinter.h"

#include "Connector.h"

namespace lpt {

namespace {

constexpr int kStrobe = 1, kAck = 10, kBusy = 11, kPaperOut = 12, kSelect = 13, kError = 15,
              kInit = 16, kSelectIn = 17;

bool High(int pin, std::uint8_t control) {
    return connector::IsHigh(*connector::FindPin(pin), connector::Registers{.control = control});
}

// nInit high and nSelectIn low: the printer is out of reset and selected.
bool Listening(std::uint8_t control) {
    return High(kInit, control) && !High(kSelectIn, control);
}

} // namespace

VirtualPrinter::VirtualPrinter(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<MonotonicClock>()), control_(0) {}

void VirtualPrinter::write(std::uint8_t data, std::uint8_t control) {
    const bool wasLow = !High(kStrobe, control_);
    const bool low = !High(kStrobe, control);
    control_ = control;
    // A handshake ends here; nAck rises now if its pulse had begun, or rose
    // before if it was over.
    const auto endHandshake = [this] {
        if (released_ >= 0 && now() - released_ >= kAckDelay)
            ++acknowledged_;
    };
    if (!High(kInit, control)) { // a reset ends any handshake
        endHandshake();
        busy_ = false;
        released_ = -1;
        ackSeen_ = false;
        return;
    }
    if (!Listening(control))
        return;
    if (low && !wasLow) {
        endHandshake();
        busy_ = true;
        released_ = -1;
        ackSeen_ = false;
        received_.push_back(data);
    } else if (!low && wasLow && busy_) {
        released_ = now();
    }
}

void VirtualPrinter::restore(const State& state) {
    control_ = state.control;
    busy_ = state.busy;
    released_ = state.released;
    acknowledged_ = state.acknowledged;
    ackSeen_ = state.ackSeen;
}

std::uint64_t VirtualPrinter::acknowledged() const {
    const bool over = released_ >= 0 && now() - released_ >= kAckDelay + kAckLength;
    return acknowledged_ + (over ? 1 : 0);
}

connector::PinSet VirtualPrinter::statusLevels() const {
    bool busy = busy_;
    bool ack = true;
    if (busy_ && released_ >= 0) {
        const std::int64_t since = now() - released_;
        // A pulse no read has seen is shown to the first read after it, once:
        // a reader held up (a loaded machine, a live reading every 50 ms)
        // still sees it, as reads drive QEMU's handshake.
        if (since >= kAckDelay + kAckLength && ackSeen_) {
            busy = false;
        } else if (since >= kAckDelay) {
            ack = false;
            ackSeen_ = true;
        }
    }
    connector::PinSet high;
    high.set(kAck, ack);
    high.set(kBusy, busy);
    high.set(kPaperOut, false); // paper in
    high.set(kSelect, true);    // on line
    high.set(kError, true);     // no error
    return high;
}

std::string ReceivedText(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return "the virtual printer received no bytes";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex, text;
    for (const std::uint8_t b : bytes) {
        hex += ' ';
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
        if (b == '\n')
            text += "\\n";
        else if (b == '"' || b == '\\')
            text += std::string("\\") + static_cast<char>(b);
        else if (b >= 0x20 && b < 0x7F)
            text += static_cast<char>(b);
        else
            text += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
    }
    return "the virtual printer received " + std::to_string(bytes.size()) +
           (bytes.size() == 1 ? " byte:" : " bytes:") + hex + " (\"" + text + "\")";
}

} // namespace lpt
