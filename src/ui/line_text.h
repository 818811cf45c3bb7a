// Lines as the window shows them: the raw bytes of a line, decoded from its file's code page.
//
// Decoding goes through the core's converter, so a byte sequence the code page does not define
// shows as U+FFFD and never stops the rest of the line from showing. The stored bytes are never
// changed: whatever is copied or compared is taken from the line store, not from these texts.
//
// A list row shows at most the first `kShownLineBytes` bytes of its line, cut on a character
// boundary and marked with "…", so that a single huge line (tens of megabytes) costs no more to
// paint than any other. Everything else that needs a line's text takes it whole.
//
// Where the filter's terms occur, a row's text also carries their places: byte spans of the line
// (core/match_spans.h) become ranges of the shown text. Spans never cut a character, so the text
// is decoded piece by piece, each piece on its own, and a piece's place in the text is known
// without mapping bytes to characters afterwards.
#pragma once

#include <QString>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/filter/match_spans.h"
#include "core/text/code_page.h"

namespace narrowby::ui {

inline constexpr std::size_t kShownLineBytes = 2000;
// A tooltip is laid out whole, so a line of many megabytes would stall the window; beyond this
// many bytes, about a screenful of text, a tooltip shows the line's beginning.
inline constexpr std::size_t kTipLineBytes = 8000;

// The whole line as text.
QString lineText(std::string_view bytes, const CodePage& codePage);

// The bytes a list row shows: all of them when there are at most `limit`, otherwise the longest
// prefix of at most `limit` bytes that ends on a character boundary.
std::string_view shownPrefix(std::string_view bytes, const CodePage& codePage,
                             std::size_t limit = kShownLineBytes);

// The text a list row shows: the shown prefix, followed by "…" when the line was cut.
QString shownLineText(std::string_view bytes, const CodePage& codePage,
                      std::size_t limit = kShownLineBytes);

// A range of a shown text that holds an occurrence of term `term`; begin < end, in QChar units.
struct TextSpan {
    qsizetype begin;
    qsizetype end;
    std::size_t term;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// A shown text with the places of the terms in it, disjoint and in order.
struct MarkedText {
    QString text;
    std::vector<TextSpan> spans;
};

// The text of `prefix`, a shown prefix of `bytes` (shownPrefix), as shownLineText gives it,
// with `spans` (match spans of `bytes`, in order and disjoint) as ranges of it. The part of a
// span beyond the prefix is left out, so no span covers the closing "…".
MarkedText shownMarkedText(std::string_view bytes, std::string_view prefix,
                           const CodePage& codePage, const std::vector<MatchSpan>& spans);

}  // namespace narrowby::ui
