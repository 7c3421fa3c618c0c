/*
 * Checks that DisplayMessage turns an exception's text into a sentence, adding a full stop only
 * where the last character calls for one.
 */
#include "ErrorMessage.h"
#include "Conversions.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lpt;

class DisplayMessageEnds : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(DisplayMessageEnds, WithAFullStopOnlyAfterCharactersSortingAfterIt) {
    EXPECT_EQ(DisplayMessage(std::runtime_error(GetParam().first)), GetParam().second);
}

// The last character is compared with '.' (0x2E): '/' is 0x2F and gains a stop, '-' is 0x2D and
// does not. Empty text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, DisplayMessageEnds,
    testing::Values(std::pair{"Port busy", "Port busy."}, std::pair{"Done.", "Done."},
                    std::pair{"Is it 7", "Is it 7."}, std::pair{"Stop!", "Stop!"},
                    std::pair{"see (this)", "see (this)"}, std::pair{"a-", "a-"},
                    std::pair{"a/", "a/."}, std::pair{"", ""}));

TEST(DisplayMessage, ConversionErrorNamesTheTextAndEndsInAFullStop) {
    EXPECT_EQ(DisplayMessage(EConvertError("$378 ")), "'$378 ' is not a valid integer value.");
    EXPECT_EQ(DisplayMessage(EConvertError("")), "'' is not a valid integer value.");
}
