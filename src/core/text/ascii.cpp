/*
 * Finds bytes of 0x80 or more quickly by testing the top bit of eight bytes at once, in blocks of
 * 64 when looking for the first one.
 */
#include "core/text/ascii.h"

#include <cstring>

namespace narrowby {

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

// A block that fails isAscii is only left here; the byte loop then finds the exact offset in it.
std::uint64_t firstHighByte(const char* bytes, std::uint64_t size) {
    std::uint64_t at = 0;
    for (; at + 64 <= size; at += 64) {
        if (!isAscii({bytes + at, 64}))
            break;
    }
    for (; at < size; ++at) {
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return at;
    }
    return size;
}

}  // namespace narrowby
