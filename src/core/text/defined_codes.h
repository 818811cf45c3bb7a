// Which characters of more than one byte Shift-JIS (cp932) and EUC-JP define: a byte pair can be
// well formed (a lead byte and a trail byte in range) and still name no character, or one of the
// private-use area that text written by people rarely holds. Derived once, at first use, from
// glibc's converter (thread-safe); nothing here is typed in by hand.
#pragma once

#include <cstdint>

namespace narrowby {

enum class CodeClass : std::uint8_t { Undefined, Defined, PrivateUse };

// cp932: the character of lead byte `lead` and trail byte `trail`.
CodeClass shiftJisClass(std::uint8_t lead, std::uint8_t trail);
// euc-jp: the two-byte character `first second` (both A1-FE), or with `supplement` the three-byte
// character 8F `first second`.
CodeClass eucJpClass(std::uint8_t first, std::uint8_t second, bool supplement = false);

}  // namespace narrowby
