// Conversion between a file's code page and UTF-8, through glibc's iconv; UTF-16 files' units
// to UTF-8 through ICU's converter.
//
// Displaying and copying lines goes code page -> UTF-8; keyword text typed in the window or on
// a terminal goes UTF-8 -> code page. Nothing here holds a character table of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/code_page.h"

namespace narrowby {

// Decodes `bytes` to UTF-8. A byte sequence the code page does not define becomes U+FFFD and
// decoding goes on after it, so every input gives a result.
std::string decodeToUtf8(std::string_view bytes, CodePageId codePage);

// The most bytes convertUtf16ToUtf8 writes for `size` bytes of UTF-16 (a code unit gives at most
// three bytes of UTF-8, a surrogate pair four, an odd last byte a three-byte U+FFFD).
std::uint64_t utf8SizeBoundForUtf16(std::uint64_t size);

enum class ByteOrder { Little, Big };

// The byte order of UTF-16 text without a byte-order mark, as the first 64 KiB of `bytes` show
// it: NUL bytes at every other place (the high bytes of ASCII letters, digits and line breaks),
// at least two and one for every 256 code units, and twice as many as at the other places;
// and, read in that order, every surrogate one of a pair (a pair cut by the end of the sample
// aside). nullopt when the bytes do not read as UTF-16 that way.
std::optional<ByteOrder> utf16ByteOrder(std::string_view bytes);

// How a UTF-16 file's bytes read: their byte order, and how many bytes a byte-order mark takes at
// their start (0 or 2). A mark tells the order; without one the text is read in the order its
// first bytes (`head`, at least its first 64 KiB or all of it) show (utf16ByteOrder), and
// little-endian when they show none.
struct Utf16Layout {
    ByteOrder order = ByteOrder::Little;
    std::size_t mark = 0;
};
Utf16Layout utf16Layout(std::string_view head);

// Converts UTF-16 code units in `order` (no byte-order mark) to UTF-8 into `out`, which has room
// for utf8SizeBoundForUtf16 bytes, and returns how many it wrote. An unpaired surrogate or an odd
// last byte becomes U+FFFD and the conversion goes on, so nothing after it is lost. Text cut at
// utf16CutAt converts in parts exactly as it does whole.
std::uint64_t convertUtf16Units(std::string_view units, ByteOrder order, char* out);

// The first offset at or after `at` (from the start of `units`) where the text may be cut: even,
// and not between the two units of a surrogate pair; units.size() when there is none.
std::uint64_t utf16CutAt(std::string_view units, std::uint64_t at, ByteOrder order);

// The longest start of `units` that may be converted while more of the text is to come: an even
// length, not just after a high surrogate, whose low one may still follow.
std::uint64_t utf16CutBefore(std::string_view units, ByteOrder order);

// Encodes UTF-8 text into the code page; nullopt when the text is not valid UTF-8 or holds a
// character the code page cannot represent. Never substitutes a character.
std::optional<std::string> encodeFromUtf8(std::string_view utf8, CodePageId codePage);

}  // namespace narrowby
