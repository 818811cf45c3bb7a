#include "text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <utility>

namespace narrowby {
namespace {

// Every conversion passes through UTF-32: glibc's UTF-8 reader is strict only when it decodes
// (it lets code points above U+10FFFF and five- and six-byte forms pass UTF-8 -> UTF-8).
constexpr const char* kWide = "UTF-32LE";
constexpr char32_t kReplacement = 0xFFFD;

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

}  // namespace

std::string decodeToUtf8(std::string_view bytes, CodePageId codePage) {
    Iconv& toWide = converter(kWide, CodePage::get(codePage).converterName());
    std::string wide;
    wide.reserve(bytes.size() * sizeof(char32_t));
    while (!toWide.convert(bytes, wide) && !bytes.empty()) {
        // An undefined or cut-off sequence: one replacement character for its first byte.
        wide.append(reinterpret_cast<const char*>(&kReplacement), sizeof kReplacement);
        bytes.remove_prefix(1);
    }
    return convertStrictly(wide, "UTF-8", kWide).value_or(std::string());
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
