// Lines as the window shows them: the raw bytes of a line, decoded from its file's code page.
//
// Decoding goes through the core's converter, so a byte sequence the code page does not define
// shows as U+FFFD and never stops the rest of the line from showing. The stored bytes are never
// changed: whatever is copied or compared is taken from the line store, not from these texts.
//
// A list row shows at most the first `kShownLineBytes` bytes of its line, cut on a character
// boundary and marked with "…", so that a single huge line (tens of megabytes) costs no more to
// paint than any other. Everything else that needs a line's text takes it whole.
#pragma once

#include <QString>
#include <cstddef>
#include <string_view>

#include "core/code_page.h"

namespace narrowby::ui {

inline constexpr std::size_t kShownLineBytes = 2000;

// The whole line as text.
QString lineText(std::string_view bytes, const CodePage& codePage);

// The bytes a list row shows: all of them when there are at most `limit`, otherwise the longest
// prefix of at most `limit` bytes that ends on a character boundary.
std::string_view shownPrefix(std::string_view bytes, const CodePage& codePage,
                             std::size_t limit = kShownLineBytes);

// The text a list row shows: the shown prefix, followed by "…" when the line was cut.
QString shownLineText(std::string_view bytes, const CodePage& codePage,
                      std::size_t limit = kShownLineBytes);

}  // namespace narrowby::ui
