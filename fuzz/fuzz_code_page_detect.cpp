// Runs the automatic choice of a code page on arbitrary bytes.
//
// Checks: it ends without fault; the same bytes always give the same choice; the choice is one
// a file can have (never none); a byte-order mark in front of any bytes decides alone; bytes
// without any of 0x80 or more give cp932, and well-formed UTF-8 holding such bytes gives utf-8
// (the inputs are small, so the whole of them is looked at).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/code_page_detect.h"

namespace {

using narrowby::CodePageId;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "code page detection: %s\n", what);
        std::abort();
    }
}

// Strictly well-formed UTF-8 (no over-long forms, surrogates or values past U+10FFFF).
bool isWellFormedUtf8(std::string_view text, bool& high) {
    high = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        high = true;
        std::size_t length = 0;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07u;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<std::uint8_t>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = c << 6 | (t & 0x3Fu);
        }
        if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const CodePageId first = narrowby::detectCodePage(input);
    require(narrowby::detectCodePage(input) == first, "two runs on the same bytes differ");
    require(first == CodePageId::Cp932 || first == CodePageId::EucJp || first == CodePageId::Utf8 ||
                first == CodePageId::Utf16,
            "a choice no file can have");

    const std::string text(input);
    require(narrowby::detectCodePage("\xEF\xBB\xBF" + text) == CodePageId::Utf8,
            "UTF-8 byte-order mark did not decide");
    require(narrowby::detectCodePage("\xFF\xFE" + text) == CodePageId::Utf16,
            "UTF-16LE byte-order mark did not decide");
    require(narrowby::detectCodePage("\xFE\xFF" + text) == CodePageId::Utf16,
            "UTF-16BE byte-order mark did not decide");

    bool high = false;
    if (isWellFormedUtf8(input, high) && !input.starts_with("\xEF\xBB\xBF")) {
        require(first == (high ? CodePageId::Utf8 : CodePageId::Cp932),
                "well-formed UTF-8 or plain ASCII was not taken as such");
    }
    return 0;
}
