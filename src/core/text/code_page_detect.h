// The automatic choice of a loaded file's code page, and how many lines hold bytes invalid in a
// code page.
//
// Nothing before a content's first byte of 0x80 or more can tell the code pages apart, so the
// choice is made on what follows it (found by the load's own pass, at memory speed): the 192 KiB
// from the start of the line that byte stands in, ending after the last line break they hold (a
// line too long for that is cut where the sample ends), or less where the content ends first.
// Its cost thus does not grow with the file, and the choice is made as soon as a load has read
// that far: a file is shown and searched while the rest of it is still read, a pipe or a
// compressed file as it comes, and a file that grows keeps the choice its first part gave. The
// first bytes of a file (64 KiB) tell UTF-16 without a mark. A character is invalid in a reading
// when its bytes are out of range or name no character of glibc's converter. In order, the first
// rule that decides:
//   1. a byte-order mark: EF BB BF utf-8; FF FE or FE FF utf-16; without one, in a file whose
//      content a NUL cuts short, NUL bytes at every other place of its first bytes, read before
//      that cut (utf16ByteOrder, text_codec.h): utf-16;
//   2. no byte of 0x80 or more: cp932, and the choice has no evidence;
//   3. well-formed UTF-8 sequences, with at most one broken sequence or stray byte for every four
//      of them: utf-8 (a log with a character cut in two is still UTF-8);
//   4. exactly one of the Shift-JIS and EUC-JP readings is free of invalid characters: that one;
//   5. both are, and the Shift-JIS reading is odd where the EUC-JP one is not: half-width
//      katakana next to a two-byte character within one run of such bytes, or private-use
//      characters, which is how EUC-JP kanji look read as Shift-JIS: euc-jp;
//   6. uchardet names Shift-JIS or EUC-JP: that one (its other answers are not taken);
//   7. the EUC-JP reading is clean and holds 8E half-width katakana, or at least a quarter of
//      its characters are hiragana or katakana (first byte A4 or A5): euc-jp;
//   8. the Shift-JIS reading is half-width katakana alone, without a voiced or semi-voiced mark
//      after a letter, and the clean EUC-JP reading is at least two characters, each a kanji of
//      the common level (first byte B0-CF) or kana (A4, A5): euc-jp (電話 in EUC-JP reads as
//      ﾅﾅﾏﾃ; a katakana word of that shape is taken for kanji, a price paid for short files);
//   9. the reading with fewer invalid characters, cp932 on a tie.
// The same content always gives the same choice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/code_page.h"

namespace narrowby {

struct CodePageDetection {
    CodePageId codePage = CodePageId::Cp932;
    // The choice rests on the content (a byte-order mark, or bytes of 0x80 or more); false when
    // there was none and cp932 was taken by default: any code page reads such content alike.
    bool evidence = false;
};

// The code page for `content`, a file's bytes up to its first NUL, whose first byte of 0x80 or
// more is at `firstHigh` (content.size() when there is none).
CodePageDetection detectCodePage(std::string_view content, std::uint64_t firstHigh);
// The same, finding the first such byte itself.
CodePageId detectCodePage(std::string_view content);
// The code page for a file's `bytes`, whose content ends at `contentSize` (its first NUL, or its
// end) and whose first byte of 0x80 or more is at `firstHigh`: UTF-16 without a byte-order mark
// when the bytes show it (rule 1), else detectCodePage of the content.
CodePageDetection detectFileCodePage(std::string_view bytes, std::uint64_t contentSize,
                                     std::uint64_t firstHigh);
// Whether a file's `bytes`, whose content ends at `contentSize`, show UTF-16 (rule 1): a UTF-16
// byte-order mark, or, with no mark, NUL bytes at every other place of its first bytes.
bool showsUtf16(std::string_view bytes, std::uint64_t contentSize);

// What detection looks at of `content` (see above): a view of it. `whole` tells whether that is
// every line from the one holding `firstHigh` on, and so every line that can hold a byte of 0x80
// or more.
std::string_view detectionSample(std::string_view content, std::uint64_t firstHigh, bool& whole);

// How far into a content whose first byte of 0x80 or more is at `firstHigh` detection may look:
// once the content is known up to here (or up to its end, if that comes first), the choice is
// made for good.
std::uint64_t detectionReach(std::uint64_t firstHigh);

// How many of a file's first bytes tell UTF-16 without a byte-order mark (utf16ByteOrder).
constexpr std::uint64_t kUtf16Evidence = 64 * 1024;

// How many lines of `text` (split at CR and LF) hold a byte that is no part of a valid character
// in `codePage`: a stray or cut-off byte, a sequence out of range, or one that names no
// character. Always 0 for none and utf-16 (whose text was converted, every byte read as some
// character).
std::uint64_t countInvalidLines(std::string_view text, CodePageId codePage);

}  // namespace narrowby
