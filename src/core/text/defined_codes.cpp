/*
 * Classifies multi-byte Japanese characters by table lookup. Each table has an entry for every
 * pair of byte values and is filled by converting the pairs in range one at a time, so the cost
 * falls on the first call and later calls only index. The two EUC-JP tables are built together,
 * whichever is asked for first.
 */
#include "core/text/defined_codes.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/iconv_converter.h"

namespace narrowby {
namespace {

// Class of every two-byte sequence `prefix lead trail`, indexed lead << 8 | trail.
std::vector<CodeClass> derive(const char* converterName, const std::string& prefix, int leadFirst,
                              int leadLast, int trailFirst, int trailLast) {
    std::vector<CodeClass> classes(1u << 16, CodeClass::Undefined);
    IconvConverter decode("UCS-4LE", converterName);
    if (!decode.valid())
        return std::vector<CodeClass>(1u << 16, CodeClass::Defined);
    for (int lead = leadFirst; lead <= leadLast; ++lead) {
        for (int trail = trailFirst; trail <= trailLast; ++trail) {
            const std::string bytes = prefix + static_cast<char>(lead) + static_cast<char>(trail);
            const std::string wide = decode.convertAll(bytes);
            // A pair stays Undefined when its conversion fails, which gives an empty string, or
            // yields more than one code point.
            if (wide.size() != sizeof(char32_t))
                continue;
            char32_t c = 0;
            std::memcpy(&c, wide.data(), sizeof c);
            // For example, cp932 F0 40 decodes to U+E000, so entry 0xF040 becomes PrivateUse.
            classes[static_cast<std::size_t>(lead << 8 | trail)] =
                c >= 0xE000 && c <= 0xF8FF ? CodeClass::PrivateUse : CodeClass::Defined;
        }
    }
    return classes;
}

}  // namespace

CodeClass shiftJisClass(std::uint8_t lead, std::uint8_t trail) {
    static const std::vector<CodeClass> classes = derive("CP932", "", 0x81, 0xFC, 0x40, 0xFC);
    return classes[static_cast<std::size_t>(lead << 8 | trail)];
}

CodeClass eucJpClass(std::uint8_t first, std::uint8_t second, bool supplement) {
    static const std::vector<CodeClass> twoBytes = derive("EUC-JP", "", 0xA1, 0xFE, 0xA1, 0xFE);
    static const std::vector<CodeClass> threeBytes =
        derive("EUC-JP", "\x8F", 0xA1, 0xFE, 0xA1, 0xFE);
    return (supplement ? threeBytes : twoBytes)[static_cast<std::size_t>(first << 8 | second)];
}

}  // namespace narrowby
