// Where the terms of a filter occur in one line, for painting them.
//
// An occurrence is found by the filter's own rule: the line in search form (lower-cased, and
// folded when folds are on), each term looked for on character boundaries. It is given as a
// span of the line's own bytes, even where folding changed byte lengths (ｶﾞ, two characters,
// is one span holding both), and never cuts a character.
//
// Spans come out disjoint and in line order:
//   - occurrences of one term that overlap or touch are merged into one span;
//   - where spans of different terms overlap, the one that starts first wins (on the same start,
//     the lower term index), and the other keeps only its part after the winner's end, if any.
//     So "abcd" with terms "bc" and "abc" gives one span [0,3) of term 1; with "ab" and "bcd",
//     [0,2) of term 0 and [2,4) of term 1.
//
// A byte limit N restricts the work to occurrences that start in the first N bytes (a window
// shows a bounded prefix of a long line): spans of later occurrences are not computed, and a
// span may still end after N.
//
// A term with readings (keyword_filter.h) occurs wherever one of its readings does: the span is
// the reading that stands there, in the term's colour.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/romaji/term_readings.h"
#include "core/text/code_page.h"
#include "core/text/text_fold.h"

namespace narrowby {

struct MatchSpan {
    std::size_t begin;  // byte offsets into the line, end exclusive
    std::size_t end;
    std::size_t term;  // index into the terms
    friend bool operator==(const MatchSpan&, const MatchSpan&) = default;
};

inline constexpr std::size_t kNoByteLimit = static_cast<std::size_t>(-1);

// Finds spans for many lines with the same terms; keeps its work buffers between calls, so
// painting rows allocates nothing once warm. One object per thread.
class MatchSpanFinder {
  public:
    // `terms` and `readings` as the filter ran them (FilterResult::terms and ::readingSets, in
    // search form under `fold`).
    MatchSpanFinder(std::vector<std::string> terms, const CodePage& codePage, FoldOptions fold = {},
                    std::shared_ptr<const ReadingSets> readings = nullptr);

    // Replaces `spans` with the spans of `line`.
    void find(std::string_view line, std::vector<MatchSpan>& spans,
              std::size_t byteLimit = kNoByteLimit);
    std::vector<MatchSpan> find(std::string_view line, std::size_t byteLimit = kNoByteLimit);

  private:
    std::vector<std::string> terms_;
    const CodePage& codePage_;
    const TextFold& fold_;
    std::size_t longestTerm_ = 0;
    std::string form_;
    std::vector<std::size_t> origin_;
    std::vector<std::uint8_t> starts_;
    std::vector<MatchSpan> found_;
    std::shared_ptr<const ReadingSets> readings_;
    LiteralMatcher::Scratch scratch_;
    std::vector<std::pair<std::size_t, std::size_t>> occurrences_;  // (start, length) in form_
};

// One-off form of MatchSpanFinder::find.
std::vector<MatchSpan> matchSpans(std::string_view line, const std::vector<std::string>& terms,
                                  const CodePage& codePage, FoldOptions fold = {},
                                  std::size_t byteLimit = kNoByteLimit,
                                  const TermReadings& readings = {});

}  // namespace narrowby
