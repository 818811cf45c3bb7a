// Bytes below 0x80: the same characters in every code page here, so nothing before a content's
// first byte of 0x80 or more tells its code page.
#pragma once

#include <cstdint>
#include <string_view>

namespace narrowby {

// Whether every byte of `bytes` is below 0x80.
bool isAscii(std::string_view bytes);

// The offset of the first byte of 0x80 or more in `size` bytes; `size` when there is none.
std::uint64_t firstHighByte(const char* bytes, std::uint64_t size);

}  // namespace narrowby
