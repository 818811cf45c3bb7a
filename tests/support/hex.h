// Bytes shown as spaced hexadecimal pairs ("83 41 5C") for failure messages, where raw Shift-JIS
// or broken UTF-8 would print as mojibake or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace narrowby::test {

inline std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace narrowby::test
