#include "text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace narrowby {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A glibc converter for one call; closed on every way out.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // Converts as much of `in` as it can; on a sequence it cannot convert it stops and returns
    // false with `in` advanced to that sequence.
    bool convert(std::string_view& in, std::string& out) {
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

bool isValidUtf8(std::string_view text) {
    std::string copy;
    Iconv check("UTF-8", "UTF-8");
    return check.valid() && check.convert(text, copy);
}

}  // namespace

std::string decodeToUtf8(std::string_view bytes, CodePageId codePage) {
    // Copying thousands of lines decodes each one: keep one converter per code page and thread.
    thread_local Iconv fromCp932("UTF-8", "CP932");
    thread_local Iconv fromLatin1("UTF-8", "ISO-8859-1");
    thread_local Iconv fromUtf8("UTF-8", "UTF-8");
    Iconv& converter = codePage == CodePageId::Cp932  ? fromCp932
                       : codePage == CodePageId::Utf8 ? fromUtf8
                                                      : fromLatin1;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    converter.reset();
    while (!bytes.empty() && converter.valid() && !converter.convert(bytes, out)) {
        // An undefined or cut-off sequence: one replacement character for its first byte.
        out += kReplacement;
        bytes.remove_prefix(1);
        converter.reset();
    }
    return out;
}

std::optional<std::string> encodeFromUtf8(std::string_view utf8, CodePageId codePage) {
    Iconv converter(CodePage::get(codePage).converterName(), "UTF-8");
    std::string out;
    if (!converter.valid() || !converter.convert(utf8, out)) return std::nullopt;
    return out;
}

std::string keywordTextFromUtf8(std::string_view utf8, CodePageId codePage) {
    if (codePage == CodePageId::None) return std::string(utf8);
    if (codePage == CodePageId::Utf8 && isValidUtf8(utf8)) return std::string(utf8);
    // Split at the two spaces first, so that a piece that cannot be represented stays one term.
    constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";
    std::string out;
    std::size_t start = 0;
    while (start <= utf8.size()) {
        std::size_t end = start;
        std::size_t separator = 0;
        while (end < utf8.size()) {
            if (utf8[end] == ' ') {
                separator = 1;
                break;
            }
            if (utf8.substr(end, 3) == kFullWidthSpace) {
                separator = 3;
                break;
            }
            ++end;
        }
        const std::string_view piece = utf8.substr(start, end - start);
        if (const auto encoded = encodeFromUtf8(piece, codePage)) {
            out += *encoded;
        } else {
            out += '\0';
        }
        if (separator == 0) break;
        out += ' ';
        start = end + separator;
    }
    return out;
}

}  // namespace narrowby
