/*
 * Defines the commands that list and describe ports and that read or change their registers, as a
 * table of argument kinds, help text and functions to run. Most of the helpers serve the BITS
 * argument of out: CheckBits decides what is accepted, NoteBits explains a value that could be
 * misread, and BinaryBits turns the accepted text into binary digits for the write. BinaryBits
 * relies on the check having come first. Commands print their results on standard output and throw
 * CommandFailed when the run should count as failed after the reason has been said.
 */
#include "CommandTable.h"

#include "Address.h"
#include "Commands.h"
#include "Conversions.h"
#include "PortError.h"
#include "PortFacts.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <limits>
#include <optional>

namespace lpt::cli {

namespace {

namespace command = lpt::command;

constexpr unsigned kRegisterBits = 8;
// Eight bits give (1 << 8) - 1 = 255, the largest value a register takes.
constexpr unsigned kRegisterMax = (1u << kRegisterBits) - 1;

// The test for empty text is needed because all_of is true for an empty range.
bool IsBinary(std::string_view bits) {
    return !bits.empty() &&
           std::all_of(bits.begin(), bits.end(), [](char c) { return c == '0' || c == '1'; });
}

// "0x5A": hexadecimal with that prefix only, as a script can pass a number
// safely (a shell takes an unquoted $). Nothing when the text is not one.
std::optional<unsigned> HexBits(std::string_view bits) {
    if (!bits.starts_with("0x") && !bits.starts_with("0X"))
        return std::nullopt;
    // from_chars does not accept a 0x prefix in base 16: it would read the 0 and stop at the x.
    bits.remove_prefix(2);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(bits.data(), bits.data() + bits.size(), value, 16);
    // Text that is only the prefix, such as "0x", is empty by now, and "0x5G" leaves end at the G.
    // Both count as no number. A number that is too large gets past this test, as from_chars still
    // moves end over all its digits.
    if (bits.empty() || error == std::errc::invalid_argument || end != bits.data() + bits.size())
        return std::nullopt;
    // The one error left is a value out of range for unsigned. The largest unsigned is returned
    // for it, so that CheckBits reports a number that does not fit and not text that is no number.
    return error == std::errc{} ? value : std::numeric_limits<unsigned>::max();
}

// Shows the low eight bits only, so callers first make sure the value is at most kRegisterMax. For
// 90 the high half is 5 and the low half 10, which gives "0x5A".
std::string TwoHexDigits(unsigned value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[(value >> 4) & 0xF] + kDigits[value & 0xF];
}

// The window reads any character but "1" as a zero digit; in a shell that
// turns "$5A" into 0 without a word, so only binary digits, or hexadecimal
// written 0x5A, are taken.
std::string CheckBits(const Arguments& a) {
    const std::string_view bits = a[1];
    // An empty result means the text is accepted. No text passes both this test and HexBits, since
    // the hexadecimal form needs an x.
    if (IsBinary(bits))
        return {};
    if (const std::optional<unsigned> hex = HexBits(bits)) {
        if (*hex <= kRegisterMax)
            return {};
        // The message already has "0x" in front, so substr(2) drops it from "0xFF".
        return "'" + std::string(bits) + "' does not fit the 8-bit register: give 0x00 to 0x" +
               TwoHexDigits(kRegisterMax).substr(2) + ", or eight binary digits";
    }
    std::string why = "'" + std::string(bits) +
                      "' is not binary: BITS are the digits 0 and 1, bit 0 last, or hexadecimal "
                      "written 0x5A";
    try {
        // The refused text may still be a number, and then the message shows how to write it: "90"
        // gets 01011010 and 0x5A. If StrToInt throws, nothing has been appended yet and the first
        // part of the message stands by itself.
        const std::int32_t value = StrToInt(bits);
        // The lower bound matters as much as the upper one: a negative value would turn into a
        // large one in the unsigned casts below.
        if (value >= 0 && value <= static_cast<std::int32_t>(kRegisterMax))
            why += "; " + std::string(bits) + " is " +
                   IntToBinStr(static_cast<std::uint16_t>(value)) + " or " +
                   TwoHexDigits(static_cast<unsigned>(value));
        else
            why += "; " + std::string(bits) + " does not fit the 8-bit register";
    } catch (const EConvertError&) {
        // Not a number either: nothing to show in binary.
    }
    return why;
}

// Two to seven binary digits read as a decimal number too ("10" is 2, not
// ten): said, with how to write the decimal number's value. Not said when
// both readings agree ("01").
std::string NoteBits(const Arguments& a) {
    const std::string_view bits = a[1];
    // A single digit has the same value in both readings, and eight digits fill the register, so
    // neither gets a note.
    if (!IsBinary(bits) || bits.size() < 2 || bits.size() >= kRegisterBits)
        return {};
    const std::uint16_t binary = BinStrToInt(bits);
    unsigned decimal = 0;
    // At most seven digits, all 0 or 1, get here. The value is 1111111 at the most, so the
    // conversion cannot fail and its result is not looked at.
    std::from_chars(bits.data(), bits.data() + bits.size(), decimal);
    if (decimal == binary)
        return {};
    std::string note = "BITS '" + std::string(bits) +
                       "' is read as binary: " + IntToBinStr(binary) + ", the value " +
                       std::to_string(binary) + "; ";
    // "110" is 6 in binary, and the note offers 01101110 or 0x6E for the decimal 110. "1000" is
    // past 255 as a decimal number, so there is no other spelling to offer.
    if (decimal <= kRegisterMax)
        note += "for the decimal number " + std::to_string(decimal) + ", give " +
                IntToBinStr(static_cast<std::uint16_t>(decimal)) + " or " + TwoHexDigits(decimal);
    else
        note += "as a decimal number it would not fit the register";
    return note;
}

// What `out` hands the port: the binary digits as given, or those of a
// hexadecimal value.
std::string BinaryBits(std::string_view bits) {
    // CheckBits has already limited a hexadecimal value to 255, so the cast to 16 bits loses
    // nothing. Without that check a larger value could be cut short.
    if (const std::optional<unsigned> hex = HexBits(bits))
        return IntToBinStr(static_cast<std::uint16_t>(*hex));
    return std::string(bits);
}

void listPorts(RegisterBackend& backend) {
    if (backend.ports().empty()) {
        // Standard output promises one line per port, so the reason goes apart.
        Say(backend.unavailableReason());
        // The exception carries no text because the reason has just been said.
        throw CommandFailed{};
    }
    // A port that cannot be used keeps its line, with the problem in the last field, so the output
    // shows what was found as well as what works.
    for (const PortInfo& p : backend.ports())
        std::cout << p.name << '\t' << HexAddress(p.base) << '\t' << p.device << '\t'
                  << (p.accessible ? "accessible" : "not accessible: " + p.problem) << '\n';
}

std::string ChannelText(const Channel& c) {
    switch (c.state) {
    case Channel::State::Number:
        return std::to_string(c.number);
    case Channel::State::None:
        return "none";
    // Unknown leaves the switch and shares the return below it, which also covers a value outside
    // the named states. With no default label, a compiler can warn when a new state is not handled
    // here.
    case Channel::State::Unknown:
        break;
    }
    return "unknown";
}

// Who else holds the port. When we hold it, nobody else can.
std::string HolderText(const PortInfo& port, const PortFacts& facts) {
    if (port.accessible || facts.holder.empty())
        return "none";
    // The search for programs that use the device file is reached only for a port we cannot use
    // and whose facts name a holder.
    return procfs::HolderText(facts.holder, procfs::ProgramsUsing(port.device));
}

// Any listed port, also one we cannot use: the facts are readable by all.
void PrintInfo(RegisterPortIo& io, std::string_view addressText) {
    const PortRegister found = ResolvePort(io, addressText, /*listed=*/true);
    RegisterBackend& backend = io.backend();
    const auto& ports = backend.ports();
    const std::size_t index = found.port;
    // The index is tested before it is used, because ports[index] does no check of its own when
    // the address matched no listed port.
    if (index >= ports.size())
        throw PortError("There is no parallel port at " +
                        HexAddress(static_cast<std::uint32_t>(found.address)) + ".");
    const PortInfo& port = ports[index];
    const PortFacts facts = backend.facts(index);
    // The whole answer is collected in one string and printed at the end, so an exception on the
    // way leaves no half-finished output.
    std::string text =
        "name: " + port.name + "\nbase: " + HexAddress(port.base) + "\ndevice: " + port.device +
        "\naccess: " + (port.accessible ? "accessible" : "not accessible: " + port.problem) +
        "\nirq: " + ChannelText(facts.irq) + "\ndma: " + ChannelText(facts.dma) +
        "\nmodes: " + ModesText(facts.modes) + "\nheld by: " + HolderText(port, facts) + '\n';
    const auto field = [&](const char* key, const std::string& value) {
        text += key;
        text += ": ";
        text += value.empty() ? "none reported" : value;
        text += '\n';
    };
    // Stands in for the first device when none reported itself, so that the four fields are still
    // printed. It is a named object because first may refer to it until the end of the function.
    const DeviceId none;
    const DeviceId& first = facts.devices.empty() ? none : facts.devices.front();
    field("manufacturer", first.manufacturer);
    field("model", first.model);
    field("class", first.deviceClass);
    field("description", first.description);
    // Devices further down a daisy chain, numbered from 2.
    for (std::size_t i = 1; i < facts.devices.size(); ++i) {
        // Index 1 is the second device, so its keys end in 2, as in "model 2". The first device's
        // keys have no number.
        const std::string n = " " + std::to_string(i + 1);
        // The joined key is a temporary that lives until the call ends; field copies it into text
        // before then, so passing c_str() is enough.
        field(("manufacturer" + n).c_str(), facts.devices[i].manufacturer);
        field(("model" + n).c_str(), facts.devices[i].model);
        field(("class" + n).c_str(), facts.devices[i].deviceClass);
        field(("description" + n).c_str(), facts.devices[i].description);
    }
    std::cout << text;
}

// The initialisers are positional: name, arguments, kinds, help and the function to run, then
// optional extras. out fills the extras with its check and its note, and the nullptr and {}
// between them hold the places of fields it does not use, so they cannot be dropped.
constexpr CommandShape kCommands[] = {
    {"status",
     "",
     {},
     "\"Driver Running\" or \"Driver Error (not Running)\", and below it the port in use, or why "
     "there is none and what to do; fails (status 1) when no port can be used",
     [](RegisterPortIo& io, const Arguments&) {
         // Both lines are printed before the test below, so a failing status still tells the user
         // what is wrong.
         std::cout << command::DriverStatus(io) << '\n' << io.DriverDetail() << '\n';
         if (command::DriverStatus(io) != command::kDriverRunning) // no port can be used
             throw CommandFailed{};
     }},
    {"ports",
     "",
     {},
     "one line per port, fields separated by tabs: name, base address, device file, and "
     "\"accessible\" or what is wrong; with no port at all, the reason on standard error and "
     "status 1",
     [](RegisterPortIo& io, const Arguments&) { listPorts(io.backend()); }},
    {"info", "ADDR", Takes({Kind::Port}),
     "what the kernel says about the port, one \"key: value\" line each: name, base, device, "
     "access; irq (its number or \"none\"), dma, modes (as the kernel names them, each explained); "
     "\"held by\" (another program holding the port, or \"none\"); the manufacturer, model, class "
     "and description an IEEE 1284 device at the port reported (\"none reported\")",
     [](RegisterPortIo& io, const Arguments& a) { PrintInfo(io, a[0]); }},
    {"out",
     "ADDR BITS",
     Takes({Kind::Register, Kind::Bits}),
     "write the value BITS to the register ADDR",
     [](RegisterPortIo& io, const Arguments& a) {
         command::DataNaarPoort(io, a[0], BinaryBits(a[1]));
     },
     CheckBits,
     nullptr,
     {},
     NoteBits},
    {"in", "ADDR", Takes({Kind::Register}),
     "read ADDR once; prints it in decimal and as eight binary digits, for example \"90 01011010\"",
     [](RegisterPortIo& io, const Arguments& a) {
         const command::Reading r = command::PoortUitlezen(io, a[0]);
         std::cout << r.decimal << ' ' << r.binary << '\n';
     }},
    {"set", "ADDR BIT", Takes({Kind::Register, Kind::Bit}), "set bit BIT of ADDR to 1",
     [](RegisterPortIo& io, const Arguments& a) { command::SetBit(io, a[0], a[1]); }},
    {"clr", "ADDR BIT", Takes({Kind::Register, Kind::Bit}), "clear bit BIT of ADDR to 0",
     [](RegisterPortIo& io, const Arguments& a) { command::ClrBit(io, a[0], a[1]); }},
    {"not", "ADDR BIT", Takes({Kind::Register, Kind::Bit}), "invert bit BIT of ADDR",
     [](RegisterPortIo& io, const Arguments& a) { command::NotPortBit(io, a[0], a[1]); }},
    {"get", "ADDR BIT", Takes({Kind::Register, Kind::Bit}), "read bit BIT of ADDR; prints 0 or 1",
     [](RegisterPortIo& io, const Arguments& a) {
         std::cout << command::GetPortBit(io, a[0], a[1]) << '\n';
     }},
    {"shr", "ADDR", Takes({Kind::Register}),
     "shift ADDR one place toward bit 0; a 1 enters at bit 7",
     [](RegisterPortIo& io, const Arguments& a) { command::RightPortShift(io, a[0]); }},
    {"shl", "ADDR", Takes({Kind::Register}),
     "shift ADDR one place away from bit 0; a 1 enters at bit 0",
     [](RegisterPortIo& io, const Arguments& a) { command::LeftPortShift(io, a[0]); }},
};

} // namespace

// The table has static storage, so a group that refers to it stays valid after the return.
CommandGroup PortCommands() {
    return {"Commands:", kCommands,
            R"(ADDR and BIT are whole numbers in decimal or hexadecimal ("888", "$378",
"0x378", "x378"); BIT is 0 to 7. Digits alone are decimal: "378" is $17A.
BITS is the digits 0 and 1 with bit 0 last, such as 01011010, or for out a
hexadecimal number written with 0x, such as 0x5A; its value must fit the
register (0 to 255). Two to seven binary digits also read as a decimal
number ("10" is 2, not ten): out writes them as binary and says so on
standard error. Anything else, such as "90" or "$5A", is refused before
anything runs.

ADDR names one register of a port at base address B:
  B     data      bits 0-7 are the data lines D0-D7
  B+1   status    read-only; bit 7 (Busy) is inverted by the hardware
  B+2   control   bits 0-3 the control lines (inverted on the connector
                  except Init), bit 4 interrupt enable, bit 5 data direction
                  (1: the data lines are inputs); bits 6 and 7 read as 1
The first port is usually at $378; "lptport ports" lists them all.
)"};
}

} // namespace lpt::cli
