/*
 * Turns text into the form the search compares: characters are folded to one chosen spelling, then
 * lower-cased, working on the code page's own bytes. The constructor encodes the Unicode folds
 * into pairs_ and derives from them a byte trie, a filter of first bytes and the list of marks.
 * Nothing changes these afterwards, so get() can hand one object to many callers. searchForm folds
 * a whole text and holdsAt folds just as much as a comparison at one place needs, both finding
 * sources through longestSource. spellings goes the other way, from a folded character back to its
 * sources.
 */
#include "core/text/text_fold.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "core/text/iconv_converter.h"
#include "core/text/unicode_folds.h"

namespace narrowby {
namespace {

// Copies the code points as they lie in memory, which matches the converter's UCS-4LE input on a
// little-endian host.
std::string ucs4Bytes(std::u32string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char32_t));
}

}  // namespace

const TextFold& TextFold::get(const CodePage& codePage, FoldOptions options) {
    static std::mutex mutex;
    // The key holds the code page's address, so each CodePage must outlive the map. The options
    // make the numbers 0 to 3, with width alone 1, kana alone 2 and both 3. The lock is held while
    // a fold is built, so a second caller waits for it instead of building another.
    static std::map<std::pair<const CodePage*, int>, std::unique_ptr<TextFold>> folds;
    const std::lock_guard lock(mutex);
    auto& slot = folds[{&codePage, (options.width ? 1 : 0) | (options.kana ? 2 : 0)}];
    if (!slot)
        slot.reset(new TextFold(codePage, options));
    return *slot;
}

TextFold::TextFold(const CodePage& codePage, FoldOptions options)
    : codePage_(codePage), options_(options) {
    // Returning here leaves pairs_ and trie_ empty and first_ all false, the state that active()
    // reports as no fold.
    if (!options.any())
        return;
    IconvConverter encode(codePage.converterName(), "UCS-4LE");
    if (!encode.valid())
        return;
    for (const FoldTable table : {FoldTable::Width, FoldTable::Yen, FoldTable::Kana}) {
        if (table == FoldTable::Kana ? !options.kana : !options.width)
            continue;
        const std::vector<UnicodeFold>& folds = unicodeFolds(table);
        // A code page that cannot hold every yen sign is no Japanese one: its yen sign is money,
        // not a backslash drawn by a Japanese font.
        if (table == FoldTable::Yen &&
            std::any_of(folds.begin(), folds.end(), [&](const UnicodeFold& fold) {
                return encode.convertAll(ucs4Bytes(fold.from)).empty();
            }))
            continue;
        for (const UnicodeFold& fold : folds) {
            std::string from = encode.convertAll(ucs4Bytes(fold.from));
            std::string to = encode.convertAll(ucs4Bytes(std::u32string(1, fold.to)));
            // An empty result means the code page lacks the character. Equal bytes need no fold,
            // as where the yen sign already has the backslash's byte.
            if (!from.empty() && !to.empty() && from != to)
                pairs_.emplace_back(std::move(from), std::move(to));
        }
    }
    // This must come before the trie is built, because the nodes store indexes into pairs_.
    std::stable_sort(pairs_.begin(), pairs_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });

    Node root;
    root.next.fill(-1);
    trie_.push_back(root);
    for (std::size_t p = 0; p < pairs_.size(); ++p) {
        const std::string& from = pairs_[p].first;
        first_[static_cast<std::uint8_t>(from[0])] = true;
        std::size_t node = 0;
        for (const char c : from) {
            const auto b = static_cast<std::uint8_t>(c);
            // Nodes refer to each other by index, since push_back may move the whole vector. The
            // untouched root serves as the blank node, with -1 for no child.
            if (trie_[node].next[b] < 0) {
                trie_[node].next[b] = static_cast<std::int32_t>(trie_.size());
                trie_.push_back(root);
            }
            node = static_cast<std::size_t>(trie_[node].next[b]);
        }
        trie_[node].pair = static_cast<std::int32_t>(p);
        std::vector<std::uint8_t> starts;
        codePage.characterStarts(from, starts);
        // Cuts the source at its character starts and keeps each piece after the first. In
        // Shift-JIS the source B6 DE (ｶﾞ) is cut at 1 and 2, which adds DE to marks_.
        for (std::size_t i = 1, mark = 0; i <= from.size(); ++i) {
            if (i < from.size() && !starts[i])
                continue;
            if (mark > 0 && std::find(marks_.begin(), marks_.end(), from.substr(mark, i - mark)) ==
                                marks_.end())
                marks_.push_back(from.substr(mark, i - mark));
            mark = i;
        }
    }
}

// Follows the trie a byte at a time and remembers the last source that ended on a character
// boundary, so a longer one replaces a shorter one: at B6 DE, first B6 is found, then B6 DE. The
// end of the text is tested before isStart, which is thus never asked about an offset past the
// last byte. The end offset means something only when the index is not -1.
template <typename IsStart>
std::pair<std::int32_t, std::size_t> TextFold::longestSource(std::string_view text, std::size_t i,
                                                             const IsStart& isStart) const {
    std::int32_t found = -1;
    std::size_t foundEnd = 0;
    std::int32_t node = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        node = trie_[static_cast<std::size_t>(node)].next[static_cast<std::uint8_t>(text[k])];
        if (node < 0)
            break;
        const std::int32_t pair = trie_[static_cast<std::size_t>(node)].pair;
        if (pair >= 0 && (k + 1 == text.size() || isStart(k + 1))) {
            found = pair;
            foundEnd = k + 1;
        }
    }
    return {found, foundEnd};
}

// `text` must not point into `out`, which is cleared first. In Shift-JIS, B6 DE 41 (ｶﾞA) becomes
// 83 4B 61 with the origins 0, 0, 2, 3.
void TextFold::searchForm(std::string_view text, std::string& out,
                          std::vector<std::size_t>* origin) const {
    out.clear();
    if (origin != nullptr)
        origin->clear();
    const std::size_t n = text.size();
    if (!active()) {
        out.assign(text);
        if (origin != nullptr) {
            origin->resize(n + 1);
            for (std::size_t i = 0; i <= n; ++i)
                (*origin)[i] = i;
        }
        codePage_.lowerInPlace(out.data(), out.size());
        return;
    }
    thread_local std::vector<std::uint8_t> starts;
    codePage_.characterStarts(text, starts);
    // Only a first guess: B6 (ｶ) grows to the two bytes 83 4A, so the result may be longer than
    // the text.
    out.reserve(n);
    if (origin != nullptr)
        origin->reserve(n + 1);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t i = 0; i < n;) {
        // Without the test of starts, a second byte of some character that equals a source's first
        // byte could begin a fold and tear that character apart.
        if (first_[bytes[i]] && starts[i]) {
            const auto [found, foundEnd] =
                longestSource(text, i, [&](std::size_t k) { return starts[k] != 0; });
            if (found >= 0) {
                const std::string& to = pairs_[static_cast<std::size_t>(found)].second;
                out += to;
                if (origin != nullptr)
                    origin->insert(origin->end(), to.size(), i);
                i = foundEnd;
                continue;
            }
        }
        out += text[i];
        if (origin != nullptr)
            origin->push_back(i);
        ++i;
    }
    if (origin != nullptr)
        origin->push_back(n);
    // Lower-casing comes last because the results in pairs_ keep their case: Ａ becomes A, and only
    // then a.
    codePage_.lowerInPlace(out.data(), out.size());
}

std::string TextFold::searchForm(std::string_view text) const {
    std::string out;
    searchForm(text, out);
    return out;
}

// Walks `text` and `term` side by side, folding and lower-casing one source or character per
// round, and stops at the first difference. An empty term is held anywhere; a text that ends
// before the term does not hold it.
bool TextFold::holdsAt(std::string_view text, std::size_t pos, std::string_view term) const {
    std::size_t matched = 0;  // bytes of `term` matched so far
    std::string piece;
    for (std::size_t i = pos; matched < term.size();) {
        if (i >= text.size())
            return false;
        // An ASCII byte that starts no source, followed by another ASCII byte or the end, is a
        // character of its own in every code page here, lowered alike.
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x80 && !first_[c] &&
            (i + 1 == text.size() || static_cast<std::uint8_t>(text[i + 1]) < 0x80)) {
            if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) !=
                static_cast<std::uint8_t>(term[matched]))
                return false;
            ++matched;
            ++i;
            continue;
        }
        // Counts from i, which is known to start a character, so the text before it need not be
        // classed.
        const auto isStart = [&](std::size_t k) {
            return codePage_.nextCharacterStart(text, i, k) == k;
        };
        // The first_ test also keeps longestSource away from trie_ when it is empty, as it is with
        // both folds off.
        const auto [found, foundEnd] = first_[static_cast<std::uint8_t>(text[i])]
                                           ? longestSource(text, i, isStart)
                                           : std::pair<std::int32_t, std::size_t>{-1, 0};
        const std::size_t next =
            found >= 0 ? foundEnd : codePage_.nextCharacterStart(text, i, i + 1);
        piece.assign(found >= 0 ? std::string_view(pairs_[static_cast<std::size_t>(found)].second)
                                : text.substr(i, next - i));
        codePage_.lowerInPlace(piece.data(), piece.size());
        // The term may end inside a character, so just the bytes it still has are compared: a term
        // ending in 83 matches the piece 83 4B on its first byte.
        const std::size_t take = std::min(piece.size(), term.size() - matched);
        if (piece.compare(0, take, term.substr(matched, take)) != 0)
            return false;
        matched += take;
        i = next;
    }
    return true;
}

bool TextFold::startsWithMark(std::string_view text) const {
    // A cut character (a term may end in one) may be the first bytes of a mark.
    return std::any_of(marks_.begin(), marks_.end(), [&](const std::string& mark) {
        // An empty text counts as a cut mark, so it gives true whenever marks_ is not empty.
        return text.starts_with(mark) || (text.size() < mark.size() && mark.starts_with(text));
    });
}

// With both folds on in Shift-JIS, 83 4B (ガ) gives itself, B6 DE (ｶﾞ) and 82 AA (が). Results are
// compared after lower-casing, so a search for a also finds the source Ａ, whose pair holds a
// capital A.
std::vector<std::string> TextFold::spellings(std::string_view searchChar) const {
    std::vector<std::string> result{std::string(searchChar)};
    for (const auto& [from, to] : pairs_) {
        if (!codePage_.lowered(to).starts_with(searchChar))
            continue;
        std::string spelling = codePage_.lowered(from);
        if (std::find(result.begin(), result.end(), spelling) == result.end())
            result.push_back(std::move(spelling));
    }
    return result;
}

}  // namespace narrowby
