// What the keyword filter's scans check a candidate with: the exact rule applied to one whole
// line (LineMatcher), a term at one place of a line (termAt), and whether places of a line start
// characters (BoundaryWalk). Defined here, inline, for the scans' inner loops.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/keyword_filter.h"
#include "core/literal_matcher.h"
#include "core/reading_scan.h"
#include "core/text_fold.h"

namespace narrowby {

// Decides by the exact rule whether one line holds the terms: the line is lower-cased (and
// folded, with folds), and each term is looked for in it on character boundaries.
class LineMatcher {
  public:
    LineMatcher(const std::vector<std::string>& terms, MatchMode mode, const CodePage& codePage,
                const TextFold* fold, const ReadingSets* readings = nullptr)
        : terms_(terms), mode_(mode), codePage_(codePage), fold_(fold), readings_(readings) {
        for (std::size_t i = 0; readings_ != nullptr && i < readings_->size(); ++i) {
            if ((*readings_)[i])
                scratch_.fit((*readings_)[i]->matcher());
        }
    }

    // `known` is a term already found in the line (or terms.size() for none).
    bool qualifies(std::string_view line, std::size_t known) {
        if (terms_.empty() || (known < terms_.size() && mode_ == MatchMode::Any))
            return true;
        if (known < terms_.size() && terms_.size() == 1)
            return true;
        if (fold_ != nullptr) {
            fold_->searchForm(line, lowered_);
        } else {
            lowered_.assign(line);
            codePage_.lowerInPlace(lowered_.data(), lowered_.size());
        }
        for (std::size_t i = 0; i < terms_.size(); ++i) {
            if (i == known)
                continue;
            const ReadingSet* set =
                readings_ != nullptr && i < readings_->size() ? (*readings_)[i].get() : nullptr;
            const bool found =
                set != nullptr
                    ? set->occursIn(lowered_, codePage_, scratch_, starts_)
                    : codePage_.findAligned(lowered_, terms_[i]) != std::string_view::npos;
            if (found && mode_ == MatchMode::Any)
                return true;
            if (!found && mode_ == MatchMode::All)
                return false;
        }
        return mode_ == MatchMode::All;
    }

  private:
    const std::vector<std::string>& terms_;
    MatchMode mode_;
    const CodePage& codePage_;
    const TextFold* fold_;         // null: lower-casing alone
    const ReadingSets* readings_;  // null: no term has readings
    std::string lowered_;
    LiteralMatcher::Scratch scratch_;
    std::vector<std::uint8_t> starts_;
};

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

// Tells whether positions of one line start characters. Where every lead byte starts a two-byte
// character, the bytes just before a position settle it: after a byte that is no lead byte a
// character starts, so an even run of lead bytes before the position means it starts one. A
// longer run, or a code page with longer characters, falls back to a walk from the line start
// that goes on from where it last stopped (positions come in rising order), so no line is walked
// more than once.
class BoundaryWalk {
  public:
    explicit BoundaryWalk(const CodePage& codePage) : codePage_(codePage) {
        // The parity of a run tells only where every lead byte starts a two-byte character.
        lookBack_ = codePage.layout() == CodePageLayout::LeadByte;
        for (int b = 0; b < 256; ++b)
            lookBack_ = lookBack_ && codePage.characterLength(static_cast<std::uint8_t>(b)) <= 2;
    }
    void reset(std::string_view line) {
        line_ = line;
        at_ = 0;
    }
    bool startsCharacter(std::size_t pos) {
        if (lookBack_) {
            constexpr std::size_t kLookBack = 32;
            std::size_t run = 0;
            while (run < kLookBack && run < pos &&
                   codePage_.isLeadByte(static_cast<std::uint8_t>(line_[pos - 1 - run])))
                ++run;
            if (run < kLookBack)
                return run % 2 == 0;
        }
        if (pos < at_)
            at_ = 0;
        at_ = codePage_.nextCharacterStart(line_, at_, pos);
        return at_ == pos;
    }

  private:
    const CodePage& codePage_;
    bool lookBack_;
    std::string_view line_;
    std::size_t at_ = 0;
};

}  // namespace narrowby
