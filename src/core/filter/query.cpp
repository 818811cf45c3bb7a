/*
 * Turns keyword text into a Query of ordinary and excluded terms. Both parsers cut the text at
 * spaces, skip empty pieces and hand the others to addPiece, which looks for an exclusion mark
 * before the search form is made. They differ in when they encode: parseQuery works on bytes
 * already in the code page, while queryFromTypedText splits UTF-8 first and encodes piece by
 * piece. Under CodePageId::None it hands over to parseQuery.
 */
#include "core/filter/query.h"

#include <optional>

#include "core/text/text_codec.h"

namespace narrowby {
namespace {

constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";  // U+3000 in UTF-8
constexpr std::string_view kFullWidthMinus = "\xEF\xBC\x8D";  // U+FF0D in UTF-8

std::string searchForm(std::string_view text, const CodePage& codePage, FoldOptions options) {
    if (options.any()) {
        const TextFold& fold = TextFold::get(codePage, options);
        if (fold.active())
            return fold.searchForm(text);
    }
    return codePage.lowered(text);
}

// The rest of `piece` after an exclusion mark (`minus` the full-width one, empty where the code
// page has none), or nullopt when the piece is an ordinary term.
std::optional<std::string_view> excludedRest(std::string_view piece, std::string_view minus) {
    for (const std::string_view mark : {std::string_view("-"), minus}) {
        // An empty mark is a prefix of every piece, so without the first test each term would
        // become an excluded one. One mark is taken off at most: "--a" excludes "-a".
        if (!mark.empty() && piece.size() > mark.size() && piece.substr(0, mark.size()) == mark)
            return piece.substr(mark.size());
    }
    return std::nullopt;
}

// Files `piece`'s term in `query`; `toTerm` makes the search form of the text it is given.
template <typename ToTerm>
void addPiece(Query& query, std::string_view piece, bool exclusions, std::string_view minus,
              const ToTerm& toTerm) {
    const std::optional<std::string_view> rest =
        exclusions ? excludedRest(piece, minus) : std::nullopt;
    if (rest)
        query.excluded.push_back(toTerm(*rest));
    else
        query.terms.push_back(toTerm(piece));
}

}  // namespace

Query parseQuery(std::string_view keywordText, const CodePage& codePage,
                 const SearchOptions& options) {
    const FoldOptions fold = options.folds;
    const bool exclusions = options.exclusions;
    std::string text(keywordText);
    // Every full-width space becomes one half-width space. Where the code page has no such
    // character (an empty lead-byte set), only its first byte is replaced: 81 40 -> 20 40.
    const std::string_view fullWidth = codePage.fullWidthSpace();
    for (std::size_t at; (at = codePage.findAligned(text, fullWidth)) != std::string::npos;) {
        // Read before the space overwrites the byte it tests.
        const bool whole = codePage.isLeadByte(static_cast<std::uint8_t>(text[at]));
        text[at] = ' ';
        if (whole)
            text.erase(at + 1, fullWidth.size() - 1);
    }
    std::string minus;
    if (exclusions) {
        // Left empty when the code page cannot encode the sign; then only "-" marks an exclusion.
        minus = codePage.id() == CodePageId::None
                    ? std::string(kFullWidthMinus)
                    : encodeFromUtf8(kFullWidthMinus, codePage.id()).value_or(std::string());
    }
    const auto toTerm = [&](std::string_view bytes) { return searchForm(bytes, codePage, fold); };
    Query query;
    // The pieces are views into `text`, so it must not change from here on.
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t space = codePage.findAligned(rest, " ");
        const std::string_view piece = rest.substr(0, space);
        if (!piece.empty())
            addPiece(query, piece, exclusions, minus, toTerm);
        // Without a further space the whole rest goes: npos + 1 would wrap to 0, remove nothing
        // and loop forever.
        rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    }
    return query;
}

Query queryFromTypedText(std::string_view utf8, const CodePage& codePage,
                         const SearchOptions& options) {
    const FoldOptions fold = options.folds;
    const bool exclusions = options.exclusions;
    if (codePage.id() == CodePageId::None)
        return parseQuery(utf8, codePage, options);
    const auto toTerm = [&](std::string_view text) {
        const auto encoded = encodeFromUtf8(text, codePage.id());
        // The length is given because a plain "\0" literal would make an empty string. Other
        // pieces keep their own terms.
        return encoded ? searchForm(*encoded, codePage, fold) : std::string(1, '\0');
    };
    Query query;
    while (!utf8.empty()) {
        std::size_t end = 0;
        std::size_t separator = 0;
        for (; end < utf8.size(); ++end) {
            if (utf8[end] == ' ') {
                separator = 1;
                break;
            }
            // Comparing at each byte is sound in UTF-8: neither 20 nor E3 occurs inside a
            // multi-byte character. Near the end substr just comes out shorter and does not match.
            if (utf8.substr(end, kFullWidthSpace.size()) == kFullWidthSpace) {
                separator = kFullWidthSpace.size();
                break;
            }
        }
        if (end > 0)
            addPiece(query, utf8.substr(0, end), exclusions, kFullWidthMinus, toTerm);
        // At least one byte goes each round, as `end` and `separator` are not both 0. For "a",
        // U+3000, "b" the first round removes 1 + 3 bytes, the second 1 + 0.
        utf8.remove_prefix(end + separator);
    }
    return query;
}

std::vector<std::string> termsFromTypedText(std::string_view utf8, const CodePage& codePage,
                                            FoldOptions fold) {
    return queryFromTypedText(utf8, codePage, {.folds = fold}).terms;
}

std::vector<std::string> parseKeywords(std::string_view keywordText, const CodePage& codePage,
                                       FoldOptions fold) {
    return parseQuery(keywordText, codePage, {.folds = fold}).terms;
}

}  // namespace narrowby
