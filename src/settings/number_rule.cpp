/*
 * Turns the text of a number setting into a signed 32-bit value, or nothing when it breaks the
 * rule. parseNumber() strips leading spaces and one sign, picks the base from the prefix, and
 * passes the digits and the sign to parseHex() or parseDecimal(). Both need at least one digit and
 * refuse any other character, so a trailing blank fails the whole text.
 */
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/settings.h"

namespace narrowby::settings {

namespace {

std::optional<std::uint32_t> hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint32_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint32_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Hexadecimal is a bit pattern, not a magnitude: "$FFFFFFFF" is -1 and "-$80000000" wraps back to
// the smallest number, so the digits fill 32 bits and the sign negates modulo 2^32.
std::optional<std::int32_t> parseHex(std::string_view digits, bool negative) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t bits = 0;
    for (const char c : digits) {
        const std::optional<std::uint32_t> digit = hexDigitValue(c);
        // The next shift would lose a bit set in the top four. Leading zeros are therefore free:
        // "$0FFFFFFFF" passes, "$100000000" fails.
        if (!digit || (bits >> 28) != 0) {
            return std::nullopt;
        }
        bits = (bits << 4) | *digit;
    }
    if (negative) {
        bits = 0u - bits;
    }
    return static_cast<std::int32_t>(bits);
}

std::optional<std::int32_t> parseDecimal(std::string_view digits, bool negative) {
    if (digits.empty()) {
        return std::nullopt;
    }
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;  // the magnitude of the smallest number
    std::int64_t magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Checking after each digit keeps the magnitude within 2^31 before the next
        // multiplication, so 64 bits cannot overflow however long the text is.
        if (magnitude > kLimit) {
            return std::nullopt;
        }
    }
    // 2147483648 fits only with a minus sign.
    if (!negative && magnitude == kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

std::optional<std::int32_t> parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        return parseHex(text.substr(1), negative);
    }
    // The prefix comes after the sign: "-0x10" gives -16, while "0x-10" fails.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        return parseHex(text.substr(2), negative);
    }
    return parseDecimal(text, negative);
}

}  // namespace narrowby::settings
