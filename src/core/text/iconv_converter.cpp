#include "core/text/iconv_converter.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

namespace narrowby {

IconvConverter::IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // A converter that cannot be made must not pass for text that cannot be converted: short of
    // memory, a keyword would silently match nothing.
    if (!valid()) {
        if (errno == ENOMEM)
            throw std::bad_alloc();
        throw std::runtime_error(std::string("no conversion from ") + from + " to " + to);
    }
}

IconvConverter::~IconvConverter() {
    if (valid())
        iconv_close(cd_);
}

bool IconvConverter::convert(std::string_view& in, std::string& out) {
    if (!valid())
        return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    bool ok = true;
    for (;;) {
        char buffer[4096];
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // With no input left, flushes what a stateful converter still holds.
        const std::size_t rc = inLeft > 0 ? iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft)
                                          : iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        const bool full = rc == static_cast<std::size_t>(-1) && errno == E2BIG;
        out.append(buffer, sizeof buffer - outLeft);
        if (rc == static_cast<std::size_t>(-1) && !full) {
            ok = false;
            break;
        }
        if (inLeft == 0 && !full)
            break;
    }
    in.remove_prefix(in.size() - inLeft);
    return ok;
}

std::string IconvConverter::convertAll(std::string_view in) {
    std::string out;
    if (!convert(in, out))
        return {};
    return out;
}

}  // namespace narrowby
