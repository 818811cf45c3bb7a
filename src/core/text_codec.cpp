#include "core/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace narrowby {
namespace {

// Every conversion passes through UTF-32: glibc's UTF-8 reader is strict only when it decodes
// (it lets code points above U+10FFFF and five- and six-byte forms pass UTF-8 -> UTF-8).
constexpr const char* kWide = "UTF-32LE";

// A glibc converter; closed with the object.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can and appends it to `out`. On a sequence it cannot
    // convert it stops and returns false with `in` advanced to that sequence.
    bool convert(std::string_view& in, std::string& out) {
        if (!valid())
            return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        bool ok = true;
        while (inLeft > 0) {
            char buffer[4096];
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, sizeof buffer - outLeft);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                ok = false;
                break;
            }
        }
        in.remove_prefix(in.size() - inLeft);
        return ok;
    }

  private:
    iconv_t cd_;
};

// Copying thousands of lines converts each one: keep one converter per direction and thread.
Iconv& converter(const char* to, const char* from) {
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Iconv>> cache;
    auto& slot = cache[{to, from}];
    if (!slot)
        slot = std::make_unique<Iconv>(to, from);
    return *slot;
}

// Converts all of `in`, or nothing.
std::optional<std::string> convertStrictly(std::string_view in, const char* to, const char* from) {
    std::string out;
    if (!converter(to, from).convert(in, out))
        return std::nullopt;
    return out;
}

bool isAscii(std::string_view bytes) {
    std::size_t i = 0;
    for (std::uint64_t word = 0; i + sizeof word <= bytes.size(); i += sizeof word) {
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word & 0x8080808080808080u) != 0)
            return false;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

std::string decodeToUtf8(std::string_view bytes, CodePageId codePage) {
    // Bytes below 0x80 are the same characters in every code page here, and most lines of big
    // files hold nothing else.
    if (isAscii(bytes))
        return std::string(bytes);
    Iconv& toWide = converter(kWide, CodePage::get(codePage).converterName());
    Iconv& toUtf8 = converter("UTF-8", kWide);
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

std::optional<std::string> encodeFromUtf8(std::string_view utf8, CodePageId codePage) {
    const auto wide = convertStrictly(utf8, kWide, "UTF-8");
    if (!wide)
        return std::nullopt;
    return convertStrictly(*wide, CodePage::get(codePage).converterName(), kWide);
}

std::string keywordTextFromUtf8(std::string_view utf8, CodePageId codePage) {
    if (codePage == CodePageId::None)
        return std::string(utf8);
    // Split at the two spaces first, so that a piece that cannot be represented stays one term.
    constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        std::size_t separator = 0;
        for (; end < utf8.size(); ++end) {
            if (utf8[end] == ' ') {
                separator = 1;
                break;
            }
            if (utf8.substr(end, kFullWidthSpace.size()) == kFullWidthSpace) {
                separator = kFullWidthSpace.size();
                break;
            }
        }
        const auto encoded = encodeFromUtf8(utf8.substr(start, end - start), codePage);
        out += encoded ? *encoded : std::string(1, '\0');
        if (separator == 0)
            break;
        out += ' ';
        start = end + separator;
    }
    return out;
}

}  // namespace narrowby
