// Records: the file of the port's state that lptport keeps between runs,
// read back from any text.

#include "FuzzCommon.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::uint32_t base = 0;
    if (size > 0)
        std::memcpy(&base, data, std::min<std::size_t>(size, 4));
    checkStateRecord(input, base, size > 4 ? data[4] : 0);
    return 0;
}
