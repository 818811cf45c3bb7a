// The width and yen folds derived from ICU at first use, and the kana fold built in
// (unicode_folds.h).
#include "core/text/unicode_folds.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/text/iconv_converter.h"

namespace narrowby {
namespace {

std::u32string codePoints(const icu::UnicodeString& text) {
    std::u32string out;
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        out += static_cast<char32_t>(text.char32At(i));
    return out;
}

icu::UnicodeString unicodeString(std::u32string_view text) {
    icu::UnicodeString out;
    for (const char32_t c : text)
        out.append(static_cast<UChar32>(c));
    return out;
}

// The characters of the Basic Multilingual Plane above ASCII whose decomposition is of one of
// `types`, by ascending code point. ICU finds them from its property ranges, far sooner than
// asking for every code point.
template <typename Visit>
void forEachDecomposedCharacter(std::initializer_list<UDecompositionType> types,
                                const Visit& visit) {
    icu::UnicodeSet characters;
    for (const UDecompositionType type : types) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet ofType;
        ofType.applyIntPropertyValue(UCHAR_DECOMPOSITION_TYPE, type, status);
        if (U_FAILURE(status))
            return;
        characters.addAll(ofType);
    }
    characters.retain(0x80, 0xFFFF);
    for (std::int32_t range = 0; range < characters.getRangeCount(); ++range) {
        for (UChar32 c = characters.getRangeStart(range); c <= characters.getRangeEnd(range); ++c)
            visit(static_cast<char32_t>(c));
    }
}

// Width: the characters whose compatibility decomposition is <wide> to an ASCII letter or digit,
// and those whose decomposition is <narrow> to katakana (the half-width katakana and their
// punctuation). A narrow character that decomposes to a combining mark (the half-width voiced
// and semi-voiced marks) folds only together with the letter before it, to the one character
// NFKC composes of the two.
std::vector<UnicodeFold> widthFolds() {
    std::vector<UnicodeFold> folds;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || nfkc == nullptr)
        return folds;
    auto normalized = [&](std::u32string_view text) {
        UErrorCode error = U_ZERO_ERROR;
        const icu::UnicodeString result = nfkc->normalize(unicodeString(text), error);
        return U_SUCCESS(error) ? codePoints(result) : std::u32string();
    };
    std::vector<char32_t> letters;
    std::vector<char32_t> marks;
    forEachDecomposedCharacter({U_DT_WIDE, U_DT_NARROW}, [&](char32_t c) {
        const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE);
        const std::u32string to = normalized(std::u32string(1, c));
        if (to.size() != 1)
            return;
        const auto target = static_cast<UChar32>(to[0]);
        if (type == U_DT_WIDE) {
            if (target < 0x80 && u_isalnum(target))
                folds.push_back({std::u32string(1, c), to[0]});
            return;
        }
        if (!uscript_hasScript(target, USCRIPT_KATAKANA))
            return;
        if (u_getCombiningClass(target) != 0) {
            marks.push_back(c);
        } else {
            folds.push_back({std::u32string(1, c), to[0]});
            letters.push_back(c);
        }
    });
    for (const char32_t letter : letters) {
        for (const char32_t mark : marks) {
            const std::u32string pair{letter, mark};
            const std::u32string to = normalized(pair);
            if (to.size() == 1)
                folds.push_back({pair, to[0]});
        }
    }
    return folds;
}

// The character that the Japanese national variant of ASCII (JIS X 0201 Roman) puts where ASCII
// has the backslash: the yen sign. Zero when iconv lacks that character set.
char32_t yenSign() {
    IconvConverter decode("UCS-4LE", "JIS_C6220-1969-RO");
    if (!decode.valid())
        return 0;
    const std::string ucs4 = decode.convertAll("\\");
    if (ucs4.size() != sizeof(char32_t))
        return 0;
    char32_t c = 0;
    for (std::size_t i = sizeof(char32_t); i-- > 0;)
        c = (c << 8) | static_cast<std::uint8_t>(ucs4[i]);
    return c == U'\\' ? 0 : c;
}

// Yen: Japanese fonts draw the backslash as a yen sign, and Japanese keyboards type a yen sign
// for it, so under the width fold the yen sign, and each character whose decomposition is <wide>
// to it, becomes the backslash. In Shift-JIS and EUC-JP the yen sign is the backslash's byte
// already.
std::vector<UnicodeFold> yenFolds() {
    std::vector<UnicodeFold> folds;
    const char32_t yen = yenSign();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (yen == 0 || U_FAILURE(status) || nfkd == nullptr)
        return folds;
    folds.push_back({std::u32string(1, yen), U'\\'});
    forEachDecomposedCharacter({U_DT_WIDE}, [&](char32_t c) {
        icu::UnicodeString decomposition;
        if (nfkd->getDecomposition(static_cast<UChar32>(c), decomposition) &&
            codePoints(decomposition) == std::u32string(1, yen))
            folds.push_back({std::u32string(1, c), U'\\'});
    });
    return folds;
}

}  // namespace

// Each table is derived the first time a fold asks for it: a search that folds widths alone
// derives nothing for kana, and one that folds kana alone derives no width.
const std::vector<UnicodeFold>& unicodeFolds(FoldTable table) {
    switch (table) {
        case FoldTable::Width: {
            static const std::vector<UnicodeFold> widthTable = widthFolds();
            return widthTable;
        }
        case FoldTable::Yen: {
            static const std::vector<UnicodeFold> yenTable = yenFolds();
            return yenTable;
        }
        case FoldTable::Kana:
            break;
    }
    static const std::vector<UnicodeFold> kanaTable{
#include "core/text/kana_folds.inc"
    };
    return kanaTable;
}

}  // namespace narrowby
