/*
 * Checks that readNumber reads text the way %d does (leading blanks, one optional sign, digits up
 * to the first non-digit), clamping anything beyond the int32 range to its limits, and that it
 * reports false and leaves the output alone when no digit follows; also checks that starsToSpaces
 * rewrites its argument in place and returns it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "number_token.h"
#include "star_text.h"

namespace {

using oxm::launcher::readNumber;

TEST(NumberToken, ReadsAsPercentD) {
    struct Case {
        std::string text;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"720", 720},
        {"-5", -5},
        {"+12", 12},
        {"007", 7},
        {"12ab", 12},
        {"3.9", 3},
        {"0x10", 0},
        {" \t\n\v\f\r-8", -8},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"4294967297", INT32_MAX},  // would wrap to 1 if the value were cut to 32 bits
        {std::string(300, '9'), INT32_MAX},
        {"-" + std::string(300, '9'), INT32_MIN},
        {std::string(300, '0') + "42", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Seeded with 99, so a call that reports success without storing a value shows up as a
        // mismatch.
        int32_t value = 99;
        ASSERT_TRUE(readNumber(c.text.c_str(), &value));
        EXPECT_EQ(c.value, value);
    }
}

TEST(NumberToken, NoDigitsIsNoNumber) {
    // Blanks may come before the sign but not between the sign and the digits, and only one sign
    // is taken.
    for (const char* text : {"", "x1", "-", "+", "--1", "+-1", "- 1", "*3", "\t"}) {
        SCOPED_TRACE(text);
        int32_t value = 99;
        EXPECT_FALSE(readNumber(text, &value));
        EXPECT_EQ(99, value);
    }
}

TEST(StarText, EveryStarBecomesABlankInPlace) {
    char token[] = "*a**b*";
    EXPECT_EQ(token, oxm::launcher::starsToSpaces(token));
    EXPECT_STREQ(" a  b ", token);
    char empty[] = "";
    EXPECT_STREQ("", oxm::launcher::starsToSpaces(empty));
}

}  // namespace
