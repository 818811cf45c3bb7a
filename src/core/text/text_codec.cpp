#include "core/text/text_codec.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/iconv_converter.h"

namespace narrowby {
namespace {

// Every conversion passes through UTF-32: glibc's UTF-8 reader is strict only when it decodes
// (it lets code points above U+10FFFF and five- and six-byte forms pass UTF-8 -> UTF-8).
constexpr const char* kWide = "UTF-32LE";

// Copying thousands of lines converts each one: keep one converter per direction and thread.
IconvConverter& converter(const char* to, const char* from) {
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<IconvConverter>>
        cache;
    auto& slot = cache[{to, from}];
    if (!slot)
        slot = std::make_unique<IconvConverter>(to, from);
    return *slot;
}

// Converts all of `in`, or nothing.
std::optional<std::string> convertStrictly(std::string_view in, const char* to, const char* from) {
    std::string out;
    if (!converter(to, from).convert(in, out))
        return std::nullopt;
    return out;
}

// Whether the unit at byte `at` of UTF-16 text whose high bytes stand at `high` (0 or 1) of each
// unit is a high surrogate, the first of a pair.
bool highSurrogateAt(std::string_view units, std::uint64_t at, std::size_t high) {
    const auto top = static_cast<std::uint8_t>(units[at + high]);
    return top >= 0xD8 && top <= 0xDB;
}

}  // namespace

std::string decodeToUtf8(std::string_view bytes, CodePageId codePage) {
    // Bytes below 0x80 are the same characters in every code page here, and most lines of big
    // files hold nothing else.
    if (isAscii(bytes))
        return std::string(bytes);
    IconvConverter& toWide = converter(kWide, CodePage::get(codePage).converterName());
    IconvConverter& toUtf8 = converter("UTF-8", kWide);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    // A line is decoded a slice at a time, so that a huge one never stands in memory as UTF-32.
    constexpr std::size_t kSlice = 1 << 16;
    std::string wide;
    while (!bytes.empty()) {
        std::string_view slice = bytes.substr(0, kSlice);
        wide.clear();
        const bool whole = toWide.convert(slice, wide);
        std::string_view decoded = wide;
        toUtf8.convert(decoded, out);
        const std::size_t used = std::min(bytes.size(), kSlice) - slice.size();
        bytes.remove_prefix(used);
        // A character cut at the end of a slice is decoded with the next one.
        const bool cutAtSliceEnd = !whole && bytes.size() > slice.size() && slice.size() < 4;
        if (!whole && !cutAtSliceEnd) {
            // An undefined or cut-off sequence: one replacement character for its first byte.
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        }
    }
    return out;
}

std::uint64_t utf8SizeBoundForUtf16(std::uint64_t size) {
    return size / 2 * 3 + 3;
}

std::optional<ByteOrder> utf16ByteOrder(std::string_view bytes) {
    constexpr std::size_t kSample = 64 * 1024;
    const std::string_view sample =
        bytes.substr(0, std::min(bytes.size(), kSample) & ~std::size_t{1});
    const std::size_t units = sample.size() / 2;
    std::size_t nuls[2] = {0, 0};  // at even and at odd places
    for (std::size_t i = 0; i < sample.size(); ++i)
        nuls[i % 2] += sample[i] == '\0' ? 1 : 0;
    // Little-endian text holds its zero high bytes at odd places.
    const ByteOrder order = nuls[1] >= nuls[0] ? ByteOrder::Little : ByteOrder::Big;
    const std::size_t high = order == ByteOrder::Little ? 1 : 0;
    const std::size_t there = nuls[high];
    if (there < 2 || there < units / 256 || there < 2 * nuls[1 - high])
        return std::nullopt;
    bool expectLow = false;  // the unit before was a high surrogate
    for (std::size_t unit = 0; unit < units; ++unit) {
        const auto top = static_cast<std::uint8_t>(sample[2 * unit + high]);
        const bool highSurrogate = highSurrogateAt(sample, 2 * unit, high);
        const bool lowSurrogate = top >= 0xDC && top <= 0xDF;
        if (lowSurrogate != expectLow)
            return std::nullopt;
        expectLow = highSurrogate;
    }
    return order;
}

Utf16Layout utf16Layout(std::string_view head) {
    if (head.starts_with("\xFE\xFF"))
        return {ByteOrder::Big, 2};
    if (head.starts_with("\xFF\xFE"))
        return {ByteOrder::Little, 2};
    return {utf16ByteOrder(head).value_or(ByteOrder::Little), 0};
}

std::uint64_t convertUtf16Units(std::string_view units, ByteOrder order, char* out) {
    // ICU converts the machine's char16_t units: each slice is copied (byte-swapped where the
    // text's order is not the machine's) into units of its own, aligned, and converted from there;
    // a slice never ends between the two units of a pair.
    constexpr std::size_t kSliceUnits = 1 << 15;
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    const bool swap = (order == ByteOrder::Big) != (std::endian::native == std::endian::big);
    std::vector<char16_t> slice(kSliceUnits);
    char* at = out;
    std::size_t count = units.size() / 2;
    const char* from = units.data();
    while (count > 0) {
        std::size_t take = std::min(count, kSliceUnits);
        std::memcpy(slice.data(), from, take * 2);
        if (swap) {
            for (std::size_t i = 0; i < take; ++i)
                slice[i] = static_cast<char16_t>((slice[i] << 8) | (slice[i] >> 8));
        }
        if (take < count && U16_IS_LEAD(slice[take - 1]))
            --take;  // the pair goes whole to the next slice
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t written = 0;
        // An unpaired surrogate becomes U+FFFD, one for each.
        u_strToUTF8WithSub(at, static_cast<std::int32_t>(take * 3), &written,
                           reinterpret_cast<const UChar*>(slice.data()),
                           static_cast<std::int32_t>(take), 0xFFFD, nullptr, &status);
        if (U_FAILURE(status))
            throw std::runtime_error("UTF-16 conversion failed");
        at += written;
        from += take * 2;
        count -= take;
    }
    if (units.size() % 2 != 0) {
        // An odd byte at the end.
        std::memcpy(at, kReplacement.data(), kReplacement.size());
        at += kReplacement.size();
    }
    return static_cast<std::uint64_t>(at - out);
}

std::uint64_t utf16CutAt(std::string_view units, std::uint64_t at, ByteOrder order) {
    at += at % 2;
    const std::size_t high = order == ByteOrder::Little ? 1 : 0;
    // After a high surrogate comes the low one of its pair: the cut goes after that.
    while (at >= 2 && at < units.size()) {
        if (!highSurrogateAt(units, at - 2, high))
            return at;
        at += 2;
    }
    return std::min<std::uint64_t>(at, units.size());
}

std::uint64_t utf16CutBefore(std::string_view units, ByteOrder order) {
    std::uint64_t at = units.size() & ~std::uint64_t{1};
    const std::size_t high = order == ByteOrder::Little ? 1 : 0;
    if (at >= 2 && highSurrogateAt(units, at - 2, high))
        at -= 2;
    return at;
}

std::optional<std::string> encodeFromUtf8(std::string_view utf8, CodePageId codePage) {
    const auto wide = convertStrictly(utf8, kWide, "UTF-8");
    if (!wide)
        return std::nullopt;
    return convertStrictly(*wide, CodePage::get(codePage).converterName(), kWide);
}

}  // namespace narrowby
