#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace narrowby::settings {
namespace {

struct NumberCase {
    std::string_view text;
    std::optional<std::int32_t> expected;  // nothing: the text fails
};

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

const NumberCase kNumberCases[] = {
    // Decimal.
    {"0", 0},
    {"9", 9},
    {"500", 500},
    {"0100", 100},
    {"00000000000000000000042", 42},
    {"+7", 7},
    {"-7", -7},
    {"-0", 0},
    {"2147483647", kMax},
    {"-2147483648", kMin},
    {"002147483647", kMax},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"4294967296", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"-99999999999999999999", std::nullopt},
    // Hexadecimal, every marker, both letter cases of digits.
    {"$64", 100},
    {"0x64", 100},
    {"0X64", 100},
    {"x64", 100},
    {"X64", 100},
    {"$aBcD", 0xABCD},
    {"x10", 16},
    {"-$10", -16},
    {"+$10", 16},
    {"-0x10", -16},
    {"$7FFFFFFF", kMax},
    {"$80000000", kMin},
    {"-$80000000", kMin},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
    {"-$1", -1},
    {"$000000001", 1},
    {"0x0000000000FFFFFFFF", -1},
    {"$100000000", std::nullopt},
    {"$123456789", std::nullopt},
    {"$0", 0},
    {"0x0", 0},
    // Leading spaces are skipped, nothing else is.
    {"  12", 12},
    {" -12", -12},
    {"   $FF", 255},
    {"\t12", std::nullopt},
    {"\n12", std::nullopt},
    {"\xE3\x80\x80"
     "12",
     std::nullopt},  // full-width space
    // Anything after the digits fails, a blank too.
    {"12 ", std::nullopt},
    {"12\t", std::nullopt},
    {"12\r", std::nullopt},
    {"1e3", std::nullopt},
    {"1.0", std::nullopt},
    {"12abc", std::nullopt},
    {"$FG", std::nullopt},
    {"$FF ", std::nullopt},
    {"0x12h", std::nullopt},
    {std::string_view("12\0"
                      "3",
                      4),
     std::nullopt},
    // Nothing to convert.
    {"", std::nullopt},
    {" ", std::nullopt},
    {"     ", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"  -", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"X", std::nullopt},
    {"0x", std::nullopt},
    {"0X", std::nullopt},
    {"-$", std::nullopt},
    {"-0x", std::nullopt},
    // One sign only, and nothing between the sign and the number.
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"-+1", std::nullopt},
    {"- 1", std::nullopt},
    {"+ 1", std::nullopt},
    {"$-1", std::nullopt},
    {"$+1", std::nullopt},
    {"0x-1", std::nullopt},
    {"$ 1", std::nullopt},
    {"0 x1", std::nullopt},
    {"$$1", std::nullopt},
    {"0xx1", std::nullopt},
    {"x0x1", std::nullopt},
    // Not numbers at all.
    {"abc", std::nullopt},
    {"true", std::nullopt},
    {"１２", std::nullopt},  // full-width digits
    {"0b101", std::nullopt},
    {"h10", std::nullopt},
    {"#10", std::nullopt},
};

TEST(NumberRuleTest, ConvertsOrFailsAsTheRuleSays) {
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(testing::Message() << "text \"" << std::string(c.text) << "\"");
        EXPECT_EQ(parseNumber(c.text), c.expected);
    }
}

// Every 32-bit number written in decimal converts back to itself, and so does its bit pattern in
// hexadecimal; a spread of values over the whole range, the ends included.
TEST(NumberRuleTest, DecimalAndHexTextsOfTheSameNumberAgree) {
    std::vector<std::int64_t> values = {INT32_MIN, INT32_MIN + 1, -1,       0,
                                        1,         INT32_MAX - 1, INT32_MAX};
    for (std::int64_t v = INT32_MIN; v <= INT32_MAX; v += 2407461) {
        values.push_back(v);
    }
    for (const std::int64_t value : values) {
        const auto number = static_cast<std::int32_t>(value);
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%X", static_cast<std::uint32_t>(number));
        SCOPED_TRACE(value);
        EXPECT_EQ(parseNumber(std::to_string(value)), number);
        EXPECT_EQ(parseNumber(hex), number);
    }
}

}  // namespace
}  // namespace narrowby::settings
