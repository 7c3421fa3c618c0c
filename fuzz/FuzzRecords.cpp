// Records: the file of the port's state that lptport keeps between runs,
// and the state of a shared virtual port, read back from any text.

#include "Connector.h"
#include "FuzzCommon.h"
#include "PinSet.h"
#include "SharedVirtual.h"
#include "StateRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using fuzz::fail;

// A record of the port's state read back from its file: taken only in the
// one spelling that writing it gives, with only the kept bits; anything
// written reads back, its whole base too.
void checkStateRecord(std::string_view text, std::uint32_t base, std::uint8_t control) {
    namespace record = lpt::staterecord;
    if (const auto content = record::Parse(text)) {
        if ((content->control & ~record::kKept) != 0)
            fail("a record holds only the kept bits", text);
        if (record::Format(*content) != text)
            fail("a record is taken only as it is written", text);
    }
    const record::Content written{base, static_cast<std::uint8_t>(control & record::kKept)};
    const std::string formatted = record::Format({base, control});
    if (formatted.size() < record::kSize || formatted.size() > record::kMaxSize ||
        (base <= 0xFFFF && formatted.size() != record::kSize) ||
        record::Parse(formatted) != written)
        fail("a written record reads back", text);
}

// A shared virtual port's state, from a file any program of the user may
// have written: taken only in its one spelling, never with a value no port
// has, and any state written reads back.
void checkSharedVirtual(std::string_view text, const std::uint8_t* data, std::size_t size) {
    namespace sv = lpt::sharedvirtual;
    if (const auto state = sv::Parse(text)) {
        if (sv::Format(*state) != text)
            fail("a shared port's state is taken only as it is written", text);
        if ((state->control & lpt::connector::kControlUnused) != 0 ||
            (state->printer.control & lpt::connector::kControlUnused) != 0)
            fail("a shared port's state holds no control bit a port lacks", text);
        const auto low = lpt::connector::PinSet::FromBits(state->low);
        for (const int output : {1, 14, 16, 17})
            if (low.contains(output))
                fail("a shared port's state holds no output low from outside", text);
        if (state->printer.released < -1 || state->holder < 0)
            fail("a shared port's state holds no time or process before none", text);
    }
    // A state made of the bytes, within what a port holds.
    sv::State state;
    std::uint8_t bytes[40] = {};
    std::memcpy(bytes, data, std::min(size, sizeof bytes));
    state.fitted = static_cast<sv::Fitted>(bytes[0] % 3);
    state.data = bytes[1];
    state.control = bytes[2] & 0x3F;
    std::uint32_t low = 0;
    std::memcpy(&low, bytes + 3, 4);
    state.low = low & lpt::connector::PinSet{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15}.bits();
    state.ackHigh = (bytes[7] & 1) != 0;
    std::memcpy(&state.pending, bytes + 8, 4);
    std::memcpy(&state.total, bytes + 12, 8);
    std::memcpy(&state.printer.released, bytes + 20, 8);
    state.printer.released = std::max<std::int64_t>(state.printer.released, -1);
    std::memcpy(&state.printer.acknowledged, bytes + 28, 8);
    state.printer.control = bytes[36] & 0x3F;
    state.printer.busy = (bytes[37] & 1) != 0;
    state.printer.ackSeen = (bytes[37] & 2) != 0;
    state.holder = bytes[38];
    if (sv::Parse(sv::Format(state)) != state)
        fail("a shared port's state written reads back", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::uint32_t base = 0;
    if (size > 0)
        std::memcpy(&base, data, std::min<std::size_t>(size, 4));
    checkStateRecord(input, base, size > 4 ? data[4] : 0);
    checkSharedVirtual(input, data, size);
    return 0;
}
