// The automatic choice of a loaded file's code page.
//
// The choice is made on a sample: the whole content when it is at most 192 KiB, otherwise about
// its first, middle and last 64 KiB, moved to line starts and ends so that no character is cut
// (a line too long for that is cut where the piece falls). Its cost thus does not grow with the
// file. In order, the first rule that decides:
//   1. a byte-order mark: EF BB BF utf-8; FF FE or FE FF utf-16;
//   2. no byte of 0x80 or more: cp932;
//   3. well-formed UTF-8 sequences, with at most one broken sequence or stray byte for every four
//      of them: utf-8 (a log with a character cut in two is still UTF-8);
//   4. exactly one of the Shift-JIS and EUC-JP readings is free of invalid bytes: that one;
//   5. uchardet names Shift-JIS or EUC-JP: that one (its other answers are not taken);
//   6. the EUC-JP reading is clean and holds 8E half-width katakana, or at least a quarter of
//      its characters are hiragana or katakana (first byte A4 or A5): euc-jp;
//   7. the reading with fewer invalid bytes, cp932 on a tie.
// The same content always gives the same choice.
#pragma once

#include <string_view>

#include "core/code_page.h"

namespace narrowby {

// The code page for `content`, a file's bytes up to its first NUL.
CodePageId detectCodePage(std::string_view content);

}  // namespace narrowby
