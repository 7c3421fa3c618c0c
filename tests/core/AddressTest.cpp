// Digits that name a port only when read as hexadecimal: refused with a hint
// before the port is touched; every other address goes to the port as typed.

#include "Address.h"
#include "Conversions.h"
#include "ErrorMessage.h"
#include "RecordingPort.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using lpt::test::RecordingPort;

namespace {

struct Case {
    const char* text;
    std::optional<std::int32_t> address; // none: refused with the hint
    std::string shown = "";              // the refusal as the user sees it
};

class PortAddress : public testing::TestWithParam<Case> {};

TEST_P(PortAddress, HintsOnlyWhereTheHexadecimalReadingIsAPort) {
    const Case& c = GetParam();
    RecordingPort port; // a port at 888 = $378
    if (c.address) {
        EXPECT_EQ(lpt::PortAddress(port, c.text), *c.address);
    } else {
        try {
            lpt::PortAddress(port, c.text);
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const lpt::AddressError& e) {
            EXPECT_EQ(lpt::DisplayMessage(e), c.shown);
        }
    }
    EXPECT_TRUE(port.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PortAddress,
    testing::Values(
        Case{"378", std::nullopt, "no port at 378. 378 is read as decimal; did you mean $378?"},
        Case{"379", std::nullopt, "no port at 379. 379 is read as decimal; did you mean $379?"},
        Case{"  378", std::nullopt, "no port at 378. 378 is read as decimal; did you mean $378?"},
        Case{"0378", std::nullopt, "no port at 378. 0378 is read as decimal; did you mean $0378?"},
        // A decimal that is a port, hexadecimal, signs and other ports pass.
        Case{"888", 888}, Case{"$378", 888}, Case{"0x17A", 0x17A}, Case{"+378", 378},
        Case{"-378", -378}, Case{"400", 400}, Case{"12345678", 12345678}, Case{"000000378", 378}));

TEST(PortAddress, ConversionErrorsAreTheFieldsOwn) {
    RecordingPort port;
    EXPECT_THROW(lpt::PortAddress(port, "378 "), lpt::EConvertError);
    EXPECT_THROW(lpt::PortAddress(port, ""), lpt::EConvertError);
}

} // namespace
