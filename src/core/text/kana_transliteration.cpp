// The kana fold derived from ICU's Hiragana-Katakana transliterator (unicode_folds.h).
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>

#include "core/text/unicode_folds.h"

namespace narrowby {

std::vector<UnicodeFold> transliteratedKanaFolds() {
    std::vector<UnicodeFold> folds;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Transliterator> toKatakana(
        icu::Transliterator::createInstance("Hiragana-Katakana", UTRANS_FORWARD, status));
    // The empty list is how failure is reported: kana_fold_table stops on it and writes no table.
    if (U_FAILURE(status) || !toKatakana)
        return folds;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        UErrorCode error = U_ZERO_ERROR;
        // The script test keeps characters of other scripts out of the list, even where the
        // transliterator would change them.
        if (uscript_getScript(static_cast<UChar32>(c), &error) != USCRIPT_HIRAGANA ||
            U_FAILURE(error))
            continue;
        icu::UnicodeString text(static_cast<UChar32>(c));
        toKatakana->transliterate(text);
        // UnicodeFold's `to` holds one code point, so longer results are dropped, as are unchanged
        // characters. U+3042 becomes U+30A2 and is kept.
        if (text.countChar32() == 1 && static_cast<char32_t>(text.char32At(0)) != c)
            folds.push_back({std::u32string(1, c), static_cast<char32_t>(text.char32At(0))});
    }
    return folds;
}

}  // namespace narrowby
