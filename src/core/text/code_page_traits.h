// The row of the code page table (code_page.cpp) that a CodePage is made from. Only the code
// page's own sources include this.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/text/code_page.h"

namespace narrowby {

// The code pages, one row each. A code page of an existing layout is added here and nowhere
// else.
struct CodePage::Traits {
    CodePageId id;
    std::string_view name;  // as the command line and the tests spell it
    const char* converter;  // as glibc's iconv knows it
    CodePageLayout layout;
    std::string_view fullWidthSpace;
    // Lead bytes of the lead-byte layout: inclusive ranges and the byte length of the characters
    // they start (an entry of length 0 ends the list).
    struct LeadRange {
        std::uint8_t first;
        std::uint8_t last;
        std::uint8_t length;
    };
    std::array<LeadRange, 3> leadRanges;
    // The values a trail byte of a defined character takes (lead-byte layout, inclusive): only
    // these are tried when the folding tables are derived.
    std::pair<std::uint8_t, std::uint8_t> trailRange;
};

// Whether `byte` continues a UTF-8 sequence (10xxxxxx).
inline bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace narrowby
