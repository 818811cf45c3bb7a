// Runs the automatic choice of a code page on arbitrary bytes.
//
// Checks: it ends without fault; the same bytes always give the same choice; the choice is one
// a file can have (never none); a byte-order mark in front of any bytes decides alone; bytes
// without any of 0x80 or more give cp932, and well-formed UTF-8 holding such bytes gives utf-8
// (the inputs are small, so the whole of them is looked at).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/code_page_detect.h"
#include "reference.h"

namespace {

using narrowby::CodePageId;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "code page detection: %s\n", what);
        std::abort();
    }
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

    const bool high = std::any_of(input.begin(), input.end(),
                                  [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
    if (narrowby::test::referenceIsWellFormedUtf8(input) && !input.starts_with("\xEF\xBB\xBF")) {
        require(first == (high ? CodePageId::Utf8 : CodePageId::Cp932),
                "well-formed UTF-8 or plain ASCII was not taken as such");
    }
    return 0;
}
