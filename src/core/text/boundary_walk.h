// BoundaryWalk: whether positions of one line start characters, asked in rising order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text/code_page.h"

namespace narrowby {

// Tells whether positions of one line start characters. In UTF-8 the byte itself tells. Where
// every lead byte starts a two-byte character, the bytes just before a position settle it: after a
// byte that is no lead byte a character starts, so an even run of lead bytes before the position
// means it starts one. A longer run, or a code page with longer characters, falls back to a walk
// from the line start that goes on from where it last stopped (positions come in rising order),
// so no line is walked more than once.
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
        if (utf8_)  // every byte but a continuation byte starts a character
            return (static_cast<std::uint8_t>(line_[pos]) & 0xC0) != 0x80;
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
    bool utf8_ = codePage_.layout() == CodePageLayout::Utf8;
    std::string_view line_;
    std::size_t at_ = 0;
};

}  // namespace narrowby
