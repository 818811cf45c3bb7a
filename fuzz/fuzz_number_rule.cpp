// Feeds arbitrary bytes to the number rule and checks each answer against a second, deliberately
// different reading of the same rule built on std::from_chars.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "settings/settings.h"

namespace {

// The final return rejects an empty text, so blanks alone, a lone sign or a bare "0x" give no
// number, and callers may count on at least one digit afterwards.
bool allOf(std::string_view text, bool (*accept)(char)) {
    for (const char c : text) {
        if (!accept(c)) {
            return false;
        }
    }
    return !text.empty();
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<std::int32_t> expectedNumber(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    // A text of spaces only is emptied here, since npos is no valid length to remove.
    text.remove_prefix(start == std::string_view::npos ? text.size() : start);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::size_t marker = 0;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        marker = 1;
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        marker = 2;
    }
    if (marker != 0) {
        std::string_view digits = text.substr(marker);
        if (!allOf(digits, isHexDigit)) {
            return std::nullopt;
        }
        const std::size_t significant = digits.find_first_not_of('0');
        // All zeros keep one digit, so "$000" becomes "0" and from_chars still has something to
        // read.
        digits.remove_prefix(significant == std::string_view::npos ? digits.size() - 1
                                                                   : significant);
        // Leading zeros are gone by now, so eight digits fill at most 32 bits and from_chars
        // cannot overflow.
        if (digits.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t bits = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
        // Widened before negating, so the sign survives until the reduction: "-$1" gives -1, wraps
        // to 4294967295 and returns as -1, while "$FFFFFFFF" also returns -1.
        const std::int64_t value = negative ? -std::int64_t{bits} : std::int64_t{bits};
        // Reduce modulo 2^32 into the signed range.
        const std::int64_t wrapped = ((value % 4294967296) + 4294967296) % 4294967296;
        return static_cast<std::int32_t>(wrapped >= 2147483648 ? wrapped - 4294967296 : wrapped);
    }
    if (!allOf(text, isDecimalDigit)) {
        return std::nullopt;
    }
    const std::size_t significant = text.find_first_not_of('0');
    text.remove_prefix(significant == std::string_view::npos ? text.size() - 1 : significant);
    // Ten digits reach at most 9999999999, which fits 64 bits, so only the range check below is
    // left to decide.
    if (text.size() > 10) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    std::from_chars(text.data(), text.data() + text.size(), magnitude, 10);
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Checked with the sign applied: "-2147483648" passes but "2147483648" does not, as decimals
    // are refused where hex wraps.
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Comparing the optionals also catches one side accepting a text the other refuses.
    if (narrowby::settings::parseNumber(text) != expectedNumber(text)) {
        std::abort();
    }
    return 0;
}
