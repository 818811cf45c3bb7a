#include "core/filter/match_spans.h"

#include <algorithm>
#include <utility>

namespace narrowby {

MatchSpanFinder::MatchSpanFinder(std::vector<std::string> terms, const CodePage& codePage,
                                 FoldOptions fold, std::shared_ptr<const ReadingSets> readings)
    : terms_(std::move(terms)),
      codePage_(codePage),
      fold_(TextFold::get(codePage, fold)),
      readings_(std::move(readings)) {
    for (const std::string& term : terms_)
        longestTerm_ = std::max(longestTerm_, term.size());
    for (std::size_t t = 0; readings_ != nullptr && t < readings_->size(); ++t) {
        if (const ReadingSet* set = (*readings_)[t].get()) {
            scratch_.fit(set->matcher());
            longestTerm_ = std::max(longestTerm_, set->longest());
        }
    }
}

void MatchSpanFinder::find(std::string_view line, std::vector<MatchSpan>& spans,
                           std::size_t byteLimit) {
    spans.clear();
    if (terms_.empty() || line.empty() || byteLimit == 0)
        return;
    // With a limit, only a prefix is folded and searched: long enough that every occurrence
    // starting before the limit, and the character after it (a mark may join it), lie wholly
    // inside, and cut where a character starts. One character of search form comes from at
    // most four bytes of valid text, and a character of valid text is at most four bytes long,
    // so a start follows that reach closely; where none does (a long run of stray UTF-8
    // continuation bytes is one character), the whole line is searched.
    std::string_view text = line;
    if (byteLimit < line.size()) {
        const std::size_t reach = byteLimit + 4 * longestTerm_ + 16;
        const std::string_view head = line.substr(0, reach + 4);
        if (head.size() < line.size()) {
            codePage_.characterStarts(head, starts_);
            std::size_t cut = reach;
            while (cut < head.size() && !starts_[cut])
                ++cut;
            if (cut < head.size())
                text = line.substr(0, cut);
        }
    } else {
        byteLimit = line.size();
    }

    fold_.searchForm(text, form_, &origin_);
    codePage_.characterStarts(form_, starts_);

    // Every occurrence of each term, those of one term merged where they overlap or touch.
    found_.clear();
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        const std::string& term = terms_[t];
        if (term.empty())
            continue;
        const std::size_t firstOfTerm = found_.size();
        occurrences_.clear();
        if (readings_ != nullptr && t < readings_->size() && (*readings_)[t]) {
            (*readings_)[t]->occurrences(form_, starts_, scratch_, occurrences_);
        } else {
            for (std::size_t at = form_.find(term); at != std::string::npos;
                 at = form_.find(term, at + 1)) {
                if (starts_[at])
                    occurrences_.emplace_back(at, term.size());
            }
        }
        for (const auto& [at, length] : occurrences_) {
            const std::size_t begin = origin_[at];
            if (begin >= byteLimit)
                break;
            const std::size_t end = origin_[at + length];
            if (found_.size() > firstOfTerm && begin <= found_.back().end) {
                found_.back().end = std::max(found_.back().end, end);
            } else {
                found_.push_back({begin, end, t});
            }
        }
    }
    if (found_.empty())
        return;

    // Different terms: the earlier start wins, the later span keeps what lies after it.
    std::sort(found_.begin(), found_.end(), [](const MatchSpan& a, const MatchSpan& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.term < b.term;
    });
    std::size_t covered = 0;
    for (const MatchSpan& span : found_) {
        // A term that ends inside a character folded from a shorter one can map to no bytes.
        if (span.end <= std::max(span.begin, covered))
            continue;
        spans.push_back({std::max(span.begin, covered), span.end, span.term});
        covered = span.end;
    }
}

std::vector<MatchSpan> MatchSpanFinder::find(std::string_view line, std::size_t byteLimit) {
    std::vector<MatchSpan> spans;
    find(line, spans, byteLimit);
    return spans;
}

std::vector<MatchSpan> matchSpans(std::string_view line, const std::vector<std::string>& terms,
                                  const CodePage& codePage, FoldOptions fold, std::size_t byteLimit,
                                  const TermReadings& readings) {
    return MatchSpanFinder(terms, codePage, fold,
                           std::make_shared<const ReadingSets>(makeReadingSets(readings)))
        .find(line, byteLimit);
}

}  // namespace narrowby
