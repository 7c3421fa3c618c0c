// Drives the conversions and the commands with arbitrary field texts and
// checks properties that must hold for every input.

#include "Commands.h"
#include "Conversions.h"
#include "ErrorMessage.h"
#include "PortError.h"
#include "VirtualBackend.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "property broken: %s for text of %zu bytes\n", what, text.size());
    std::abort();
}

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Newlines separate the field texts; the last byte picks the command.
    static std::size_t runs = 0;
    std::size_t start = 0;
    std::string_view fields[3];
    for (auto& field : fields) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        field = start < input.size() ? input.substr(start, end - start) : std::string_view{};
        start = end + 1;
        checkConversions(field);
    }

    // Integers from raw bytes, not only from accepted texts.
    if (size >= 4) {
        std::int32_t x;
        std::memcpy(&x, data, 4);
        if (lpt::StrToInt(lpt::IntToStr(x)) != x)
            fail("StrToInt(IntToStr(x)) == x for raw bytes", input);
    }

    static auto io = lpt::OpenVirtualPort();
    if (++runs % 4096 == 0)
        io = lpt::OpenVirtualPort(); // keep state from one input bounded
    const std::string_view port = fields[0], other = fields[1];
    const unsigned pick = size > 0 ? data[size - 1] : 0;
    try {
        switch (pick % 9) {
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
        default: {
            const auto r = lpt::command::PoortUitlezen(*io, port);
            if (r.binary.size() != 8 ||
                r.binary != lpt::IntToBinStr(static_cast<std::uint16_t>(lpt::StrToInt(r.decimal))))
                fail("one reading shown two ways", input);
            break;
        }
        }
    } catch (const lpt::EConvertError&) {
    } catch (const lpt::PortError& e) {
        if (std::strlen(e.what()) == 0)
            fail("port errors explain themselves", input);
    }
    return 0;
}
