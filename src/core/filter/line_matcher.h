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
#include "core/filter/scan_query.h"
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

// What a LineMatcher may look with besides the line itself, where the filter has it at hand.
struct MatcherAids {
    // Without folds and readings: a finder per term and then per excluded term.
    const std::vector<CandidateFinder>* finders = nullptr;
    // With folds: a FoldedTermFinder per term and then per excluded term.
    const std::vector<FoldedTermFinder>* foldedFinders = nullptr;
};

// Decides by the rule (line_rule.h) whether one line qualifies. Without folds, and given a finder
// per term and per excluded term, each term is looked for in the raw line: every place its finder
// stops at is checked to start a character and to hold the term once lowered, so only the bytes a
// term covers are ever lowered. Otherwise the whole line is lower-cased (and folded, with folds)
// and each term looked for in it on character boundaries; with folds and given a FoldedTermFinder
// per term and per excluded term, those that are direct look in the raw line, and the line is
// folded only for the others. All give the same answer. A term with readings is held where one of
// its readings stands in the lowered line; readings belong to the ordinary terms only, so the
// excluded terms are always looked for as typed.
class LineMatcher {
  public:
    // `query` and what `aids` point to must outlive this.
    explicit LineMatcher(const ScanQuery& query, MatcherAids aids = {})
        : query_(query),
          finders_(query.fold == nullptr && query.readings == nullptr ? aids.finders : nullptr),
          foldedFinders_(query.fold != nullptr ? aids.foldedFinders : nullptr),
          walk_(*query.codePage) {
        for (std::size_t i = 0; query_.readings != nullptr && i < query_.readings->size(); ++i) {
            if ((*query_.readings)[i])
                scratch_.fit((*query_.readings)[i]->matcher());
        }
    }

    // `known` is a term already found in the line (or terms.size() for none).
    bool qualifies(std::string_view line, std::size_t known) {
        const CodePage& codePage = *query_.codePage;
        walk_.reset(line);
        if (finders_ != nullptr) {
            return query_.rule.ask(known, [&](std::size_t k) {
                const CandidateFinder& finder = (*finders_)[k];
                const std::string& term = query_.slot(k);
                const char* end = line.data() + line.size();
                for (const char* at = line.data(); (at = finder.find(at, end)) != end; ++at) {
                    const auto pos = static_cast<std::size_t>(at - line.data());
                    if (walk_.startsCharacter(pos) && termAt(codePage, line, pos, term))
                        return true;
                }
                return false;
            });
        }
        // The line in search form, made when a term first needs it.
        bool lowered = false;
        auto searchForm = [&]() -> const std::string& {
            if (lowered)
                return lowered_;
            lowered = true;
            if (query_.fold != nullptr) {
                query_.fold->searchForm(line, lowered_);
            } else {
                lowered_.assign(line);
                codePage.lowerInPlace(lowered_.data(), lowered_.size());
            }
            return lowered_;
        };
        return query_.rule.ask(known, [&](std::size_t k) {
            const ReadingSet* set = query_.readings != nullptr && k < query_.readings->size()
                                        ? (*query_.readings)[k].get()
                                        : nullptr;
            if (set == nullptr && foldedFinders_ != nullptr && (*foldedFinders_)[k].direct())
                return (*foldedFinders_)[k].heldBy(line, walk_);
            searchForm();
            if (set != nullptr)
                return set->occursIn(lowered_, codePage, scratch_, starts_);
            return codePage.findAligned(lowered_, query_.slot(k)) != std::string_view::npos;
        });
    }

  private:
    const ScanQuery& query_;
    const std::vector<CandidateFinder>* finders_;         // null: the lowered line is searched
    const std::vector<FoldedTermFinder>* foldedFinders_;  // null: the folded line is searched
    BoundaryWalk walk_;
    std::string lowered_;
    LiteralMatcher::Scratch scratch_;
    std::vector<std::uint8_t> starts_;
};

}  // namespace narrowby
