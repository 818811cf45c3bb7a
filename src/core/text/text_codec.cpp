#include "core/text/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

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
        const bool highSurrogate = top >= 0xD8 && top <= 0xDB;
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
    IconvConverter& toUtf8 = converter("UTF-8", order == ByteOrder::Big ? "UTF-16BE" : "UTF-16LE");
    constexpr std::size_t kSlice = 1 << 20;
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string piece;
    char* at = out;
    while (!units.empty()) {
        std::string_view slice = units.substr(0, kSlice);
        const std::size_t sliceSize = slice.size();
        piece.clear();
        const bool whole = toUtf8.convert(slice, piece);
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
        units.remove_prefix(sliceSize - slice.size());
        // A surrogate pair cut at the end of a slice is converted with the next one.
        const bool cutAtSliceEnd = !whole && units.size() > slice.size() && slice.size() < 4;
        if (!whole && !cutAtSliceEnd) {
            // An unpaired surrogate, or an odd byte at the end: one replacement per code unit.
            std::memcpy(at, kReplacement.data(), kReplacement.size());
            at += kReplacement.size();
            units.remove_prefix(std::min<std::size_t>(2, units.size()));
        }
    }
    return static_cast<std::uint64_t>(at - out);
}

std::uint64_t utf16CutAt(std::string_view units, std::uint64_t at, ByteOrder order) {
    at += at % 2;
    const std::size_t high = order == ByteOrder::Little ? 1 : 0;
    // After a high surrogate comes the low one of its pair: the cut goes after that.
    while (at >= 2 && at < units.size()) {
        const auto top = static_cast<std::uint8_t>(units[at - 2 + high]);
        if (top < 0xD8 || top > 0xDB)
            return at;
        at += 2;
    }
    return std::min<std::uint64_t>(at, units.size());
}

std::optional<std::string> encodeFromUtf8(std::string_view utf8, CodePageId codePage) {
    const auto wide = convertStrictly(utf8, kWide, "UTF-8");
    if (!wide)
        return std::nullopt;
    return convertStrictly(*wide, CodePage::get(codePage).converterName(), kWide);
}

}  // namespace narrowby
