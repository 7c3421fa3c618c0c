// Fields and conversions: the window's and lptport's field texts (numbers,
// binary digits, addresses, bits, pins, wirings) through the conversions and
// the port commands on the virtual port, and the C library's text entry
// points (addresses, pin names, conditions, durations, bits). Newlines separate the fields; the
// last byte picks the command.

#include "Address.h"
#include "Commands.h"
#include "Conversions.h"
#include "ErrorMessage.h"
#include "FuzzCommon.h"
#include "PinCommands.h"
#include "PinWait.h"
#include "PortError.h"
#include "RegisterPortIo.h"
#include "Seconds.h"
#include "SelfTest.h"
#include "VirtualBackend.h"
#include "Wiring.h"
#include "lpttest.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using fuzz::fail;

void checkConversions(std::string_view text) {
    try {
        const std::int32_t x = lpt::StrToInt(text);
        if (lpt::StrToInt(lpt::IntToStr(x)) != x)
            fail("StrToInt(IntToStr(x)) == x", text);
    } catch (const lpt::EConvertError& e) {
        const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
        if (e.message() != expected || lpt::DisplayMessage(e) != expected + ".")
            fail("rejection quotes the text exactly", text);
    }

    const std::uint16_t value = lpt::BinStrToInt(text);
    const std::string digits = lpt::IntToBinStr(value);
    if (digits.size() < 8)
        fail("IntToBinStr has at least 8 digits", text);
    if (lpt::BinStrToInt(digits) != value)
        fail("IntToBinStr reads back", text);
}

// A wiring is refused with a fault and a reason, or taken whole: then it
// reads back from its own text, no pin is on two wires, every wire joins a
// driving pin to a sensing one, and a plug wired so passes the self-test and
// leaves the port's registers as they were.
void checkWiring(std::string_view text, std::uint8_t data, std::uint8_t control) {
    namespace wiring = lpt::wiring;
    using lpt::connector::Register;
    wiring::Wiring w;
    try {
        w = wiring::Parse(text);
    } catch (const wiring::WiringError& e) {
        if (e.fault() < wiring::Fault::Empty || e.fault() > wiring::Fault::DataBothWays ||
            std::strlen(e.what()) == 0)
            fail("a refused wiring names its fault", text);
        return;
    }
    if (w.empty())
        fail("an accepted wiring has a pair", text);
    if (wiring::Parse(wiring::Format(w)) != w)
        fail("an accepted wiring reads back from its text", text);
    unsigned used = 0;
    for (const wiring::Pair& p : w) {
        for (const lpt::connector::Pin* pin : {p.drive, p.sense}) {
            if (pin->ground() || (used & (1u << pin->number)) != 0)
                fail("a wired pin is a signal pin on one wire only", text);
            used |= 1u << pin->number;
        }
        if (p.drive->reg == Register::Status || p.sense->reg == Register::Control ||
            (p.drive->reg == Register::Data && p.sense->reg == Register::Data))
            fail("a wire joins a driving pin to a sensing pin", text);
    }

    auto* backend = new lpt::VirtualBackend(lpt::VirtualPlug(w));
    lpt::RegisterPortIo io{std::unique_ptr<lpt::RegisterBackend>(backend)};
    control &= 0x3F;
    io.PortOut(0x378, data);
    io.PortOut(0x37A, control);
    lpt::selftest::Hooks hooks;
    hooks.wait = [](std::chrono::microseconds) {};
    if (!lpt::selftest::Run(io, 0x378, w, hooks).passed())
        fail("a plug wired as given passes the self-test", text);
    if (io.PortIn(0x37A) != (0xC0 | control) || backend->latch() != data)
        fail("the self-test puts the registers back", text);
}

// The port commands on the virtual port: a field is refused with its reason
// or the command does what it says.
void checkCommands(std::string_view input, const fuzz::Fields<3>& fields, unsigned pick) {
    static std::size_t runs = 0;
    static auto io = lpt::OpenVirtualPort();
    if (++runs % 4096 == 0)
        io = lpt::OpenVirtualPort(); // keep state from one input bounded
    const std::string_view port = fields.text[0], other = fields.text[1];
    try {
        switch (pick % 11) {
        case 0:
            if (lpt::command::DriverStatus(*io) != lpt::command::kDriverRunning)
                fail("virtual port is running", input);
            break;
        case 1:
            lpt::command::DataNaarPoort(*io, port, other);
            break;
        case 2:
            lpt::command::SetBit(*io, port, other);
            break;
        case 3:
            lpt::command::ClrBit(*io, port, other);
            break;
        case 4:
            lpt::command::NotPortBit(*io, port, other);
            break;
        case 5: {
            const std::string bit = lpt::command::GetPortBit(*io, port, other);
            if (bit != "0" && bit != "1")
                fail("GetPortBit gives 0 or 1", input);
            break;
        }
        case 6:
            lpt::command::RightPortShift(*io, port);
            break;
        case 7:
            lpt::command::LeftPortShift(*io, port);
            break;
        case 8: {
            // A pin driven high or low reads back so at the connector.
            const auto drive =
                lpt::pins::ParseDrive(fields.text[2]).value_or(lpt::pins::Drive::Toggle);
            lpt::pins::DrivePin(*io, port, other, drive);
            if (drive != lpt::pins::Drive::Toggle &&
                lpt::pins::PinLevel(*io, port, other) != (drive == lpt::pins::Drive::High))
                fail("a driven pin reads back at its level", input);
            break;
        }
        case 9: {
            const auto snapshot = lpt::pins::ReadPort(*io, port);
            const auto& pin = lpt::pins::SignalPin(other);
            if (lpt::pins::PinLevel(*io, port, other) !=
                lpt::connector::IsHigh(pin, snapshot.registers))
                fail("one pin's level agrees with the whole port's", input);
            break;
        }
        default: {
            const auto r = lpt::command::PoortUitlezen(*io, port);
            if (r.binary.size() != 8 ||
                r.binary != lpt::IntToBinStr(static_cast<std::uint16_t>(lpt::StrToInt(r.decimal))))
                fail("one reading shown two ways", input);
            break;
        }
        }
    } catch (const lpt::EConvertError&) {
    } catch (const lpt::AddressError& e) {
        if (e.hint().empty() || !std::string_view(e.what()).ends_with(e.hint()) ||
            !lpt::DisplayMessage(e).ends_with(" " + e.hint()))
            fail("an address hint follows the port's refusal", input);
    } catch (const lpt::pins::PinError& e) {
        const std::string_view message = e.what();
        if (!message.starts_with("Pin ") && !message.starts_with("There is no pin "))
            fail("pin refusals name the pin", input);
    } catch (const lpt::PortError& e) {
        if (std::strlen(e.what()) == 0)
            fail("port errors explain themselves", input);
    }
}

} // namespace

// The C library's text entry points: every call returns a status of the
// enum, a failure has a message and a success none, and what is taken agrees
// with the parser lptport uses.
void checkLibrary(std::string_view input, const fuzz::Fields<3>& fields) {
    static lpt_port* port = [] {
        lpt_port* p = nullptr;
        if (lpt_open_virtual(LPT_VIRTUAL_LOOPBACK, nullptr, 0, &p) != LPT_OK)
            fail("the library opens the virtual port", "");
        return p;
    }();
    const std::string first(fields.text[0]);
    const std::string second(fields.text[1]);
    const auto known = [&](int status) {
        if (status < LPT_OK || status > LPT_BAD_HANDLE)
            fail("the library returns a status of its enum", input);
        return status;
    };
    const auto byHandle = [&](int status) {
        if ((known(status) == LPT_OK) != (*lpt_error_message(port) == '\0'))
            fail("a call on a handle has a message exactly when it failed", input);
        return status;
    };
    const auto byThread = [&](int status) {
        if ((known(status) == LPT_OK) != (*lpt_open_error_message() == '\0'))
            fail("a call without a handle has a message exactly when it failed", input);
        return status;
    };

    double seconds = 0;
    const bool duration = byThread(lpt_parse_duration(first.c_str(), &seconds)) == LPT_OK;
    const std::optional<std::int64_t> parsed = lpt::ParseDuration(first.c_str());
    if (duration != parsed.has_value() || (duration && std::llround(seconds * 1e9) != *parsed))
        fail("the library reads a duration as lptport does", input);

    int level = 0;
    const int pin = byHandle(lpt_pin(port, first.c_str(), &level));
    if (pin != LPT_OK && pin != LPT_INVALID)
        fail("a pin text is read or refused as invalid", input);
    if (pin == LPT_OK && level != LPT_LOW && level != LPT_HIGH)
        fail("a pin's level is high or low", input);
    byHandle(lpt_expect_bits(port, LPT_STATUS, first.c_str()));
    // A nanosecond's timeout: the condition is read at once or refused.
    const int wait = byHandle(lpt_wait(port, first.c_str(), second.c_str(), 1e-9, 0, nullptr));
    if (wait == LPT_OK && !lpt::ParseCondition(second.c_str()))
        fail("a wait takes only a condition lptport takes", input);

    lpt_port* opened = nullptr;
    if (byThread(lpt_open(first.c_str(), LPT_CLAIM_NOWAIT, &opened)) == LPT_OK) {
        if (opened == nullptr)
            fail("an open that succeeded gives a handle", input);
        lpt_close(opened);
    } else if (opened != nullptr) {
        fail("a failed open gives no handle", input);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const fuzz::Fields<3> fields(input);
    for (std::string_view field : fields.text)
        checkConversions(field);

    // Integers from raw bytes, not only from accepted texts.
    if (size >= 4) {
        std::int32_t x;
        std::memcpy(&x, data, 4);
        if (lpt::StrToInt(lpt::IntToStr(x)) != x)
            fail("StrToInt(IntToStr(x)) == x for raw bytes", input);
    }

    checkWiring(fields.text[0], size > 1 ? data[size - 2] : 0, size > 2 ? data[size - 3] : 0);
    checkCommands(input, fields, size > 0 ? data[size - 1] : 0);
    checkLibrary(input, fields);
    return 0;
}
