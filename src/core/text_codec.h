// Conversion between a file's code page and UTF-8, through glibc's iconv.
//
// Displaying and copying lines goes code page -> UTF-8; keyword text typed in the window or on
// a terminal goes UTF-8 -> code page. Nothing here holds a character table of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_page.h"

namespace narrowby {

// Decodes `bytes` to UTF-8. A byte sequence the code page does not define becomes U+FFFD and
// decoding goes on after it, so every input gives a result.
std::string decodeToUtf8(std::string_view bytes, CodePageId codePage);

// Encodes UTF-8 text into the code page; nullopt when the text is not valid UTF-8 or holds a
// character the code page cannot represent. Never substitutes a character.
std::optional<std::string> encodeFromUtf8(std::string_view utf8, CodePageId codePage);

}  // namespace narrowby
