// The exact checks the keyword filter's scan makes of one line where its candidate search lands:
// whether the line qualifies, whether a term starts at a place, whether a place starts a
// character. They sit on the scan's hot path, so they are defined here to be inlined; only the
// filter's own sources include this.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/candidate_finder.h"
#include "core/filter/folded_finders.h"
#include "core/filter/keyword_filter.h"
#include "core/romaji/literal_matcher.h"
#include "core/romaji/term_readings.h"
#include "core/text/boundary_walk.h"
#include "core/text/code_page.h"
#include "core/text/text_fold.h"

namespace narrowby {

// Whether the lower-cased line holds `term` at byte `pos`, where `pos` has been checked to start
// a character. Only the characters the term covers are lowered.
inline bool termAt(const CodePage& codePage, std::string_view line, std::size_t pos,
                   std::string_view term) {
    if (pos + term.size() > line.size())
        return false;
    // Where the covered bytes are ASCII they are characters of their own, lowered alike in every
    // code page here.
    std::size_t ascii = 0;
    for (; ascii < term.size(); ++ascii) {
        const auto c = static_cast<std::uint8_t>(line[pos + ascii]);
        if (c >= 0x80)
            break;
        const char lowered =
            c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : line[pos + ascii];
        if (lowered != term[ascii])
            return false;
    }
    if (ascii == term.size())
        return true;
    // The longest character is four bytes: three more keep the last covered one whole.
    char buffer[128];
    const std::size_t take = std::min(line.size() - pos, term.size() + 3);
    if (take > sizeof buffer) {
        std::string copy(line.substr(pos, take));
        codePage.lowerInPlace(copy.data(), copy.size());
        return std::string_view(copy).substr(0, term.size()) == term;
    }
    std::memcpy(buffer, line.data() + pos, take);
    codePage.lowerInPlace(buffer, take);
    return std::string_view(buffer, term.size()) == term;
}

// Whether `line` holds `term` (in search form) at `pos`, a character start that, with a fold, no
// source starting before it takes in: under the fold (TextFold::holdsAt), or lowered alone.
inline bool holdsTermAt(const CodePage& codePage, const TextFold* fold, std::string_view line,
                        std::size_t pos, std::string_view term) {
    return fold != nullptr ? fold->holdsAt(line, pos, term) : termAt(codePage, line, pos, term);
}

// Decides by the exact rule whether one line qualifies. Without folds, and given a finder per term
// and per excluded term (`finders`: the terms' in order, then the excluded terms'), each term is
// looked for in the raw line: every place its finder stops at is checked to start a character and
// to hold the term once lowered, so only the bytes a term covers are ever lowered. Otherwise the
// whole line is lower-cased (and folded, with folds) and each term looked for in it on character
// boundaries; with folds and given a FoldedTermFinder per term and per excluded term
// (`foldedFinders`), those that are direct look in the raw line, and the line is folded only for
// the others. All give the same answer. With `readings`, a term that has them is held where one of
// its readings stands in the lowered line; readings belong to the ordinary terms only, so the
// excluded terms are always looked for as typed.
class LineMatcher {
  public:
    LineMatcher(const std::vector<std::string>& terms, const std::vector<std::string>& excluded,
                MatchMode mode, const CodePage& codePage, const TextFold* fold,
                const std::vector<CandidateFinder>* finders = nullptr,
                const ReadingSets* readings = nullptr,
                const std::vector<FoldedTermFinder>* foldedFinders = nullptr)
        : terms_(terms),
          excluded_(excluded),
          mode_(mode),
          codePage_(codePage),
          fold_(fold),
          finders_(fold == nullptr && readings == nullptr ? finders : nullptr),
          readings_(readings),
          foldedFinders_(fold != nullptr ? foldedFinders : nullptr),
          walk_(codePage) {
        for (std::size_t i = 0; readings_ != nullptr && i < readings_->size(); ++i) {
            if ((*readings_)[i])
                scratch_.fit((*readings_)[i]->matcher());
        }
    }

    // `known` is a term already found in the line (or terms.size() for none).
    bool qualifies(std::string_view line, std::size_t known) {
        const bool termsHeld = terms_.empty() || (known < terms_.size() &&
                                                  (mode_ == MatchMode::Any || terms_.size() == 1));
        if (termsHeld && excluded_.empty())
            return true;
        if (finders_ != nullptr) {
            walk_.reset(line);
            auto holds = [&](std::size_t i) {
                const CandidateFinder& finder = (*finders_)[i];
                const std::string& term =
                    i < terms_.size() ? terms_[i] : excluded_[i - terms_.size()];
                const char* end = line.data() + line.size();
                for (const char* at = line.data(); (at = finder.find(at, end)) != end; ++at) {
                    const auto pos = static_cast<std::size_t>(at - line.data());
                    if (walk_.startsCharacter(pos) && termAt(codePage_, line, pos, term))
                        return true;
                }
                return false;
            };
            return judge(termsHeld, known, holds);
        }
        // The line in search form, made when a term first needs it.
        bool lowered = false;
        auto searchForm = [&]() -> const std::string& {
            if (lowered)
                return lowered_;
            lowered = true;
            if (fold_ != nullptr) {
                fold_->searchForm(line, lowered_);
            } else {
                lowered_.assign(line);
                codePage_.lowerInPlace(lowered_.data(), lowered_.size());
            }
            return lowered_;
        };
        walk_.reset(line);
        return judge(termsHeld, known, [&](std::size_t i) {
            const ReadingSet* set =
                readings_ != nullptr && i < readings_->size() ? (*readings_)[i].get() : nullptr;
            if (set == nullptr && foldedFinders_ != nullptr && (*foldedFinders_)[i].direct())
                return (*foldedFinders_)[i].heldBy(line, walk_);
            searchForm();
            if (set != nullptr)
                return set->occursIn(lowered_, codePage_, scratch_, starts_);
            const std::string& term = i < terms_.size() ? terms_[i] : excluded_[i - terms_.size()];
            return codePage_.findAligned(lowered_, term) != std::string_view::npos;
        });
    }

  private:
    // The rule itself, with `holds(i)` telling whether the line holds term i (the excluded terms
    // numbered after the terms): the terms by the mode (`known` held already), and no excluded
    // term.
    template <typename Holds>
    bool judge(bool termsHeld, std::size_t known, const Holds& holds) const {
        if (!termsHeld) {
            // AND ends at the first term missing, OR at the first term held.
            const bool wanted = mode_ == MatchMode::Any;
            bool decided = false;
            for (std::size_t i = 0; i < terms_.size() && !decided; ++i)
                decided = (i == known || holds(i)) == wanted;
            if (decided != wanted)
                return false;
        }
        for (std::size_t i = 0; i < excluded_.size(); ++i) {
            if (holds(terms_.size() + i))
                return false;
        }
        return true;
    }

    const std::vector<std::string>& terms_;
    const std::vector<std::string>& excluded_;
    MatchMode mode_;
    const CodePage& codePage_;
    const TextFold* fold_;                                // null: lower-casing alone
    const std::vector<CandidateFinder>* finders_;         // null: the lowered line is searched
    const ReadingSets* readings_;                         // null: no term has readings
    const std::vector<FoldedTermFinder>* foldedFinders_;  // null: the folded line is searched
    BoundaryWalk walk_;
    std::string lowered_;
    LiteralMatcher::Scratch scratch_;
    std::vector<std::uint8_t> starts_;
};

}  // namespace narrowby
