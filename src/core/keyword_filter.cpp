#include "core/keyword_filter.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/byte_scan.h"
#include "core/fold_scan.h"
#include "core/text_codec.h"

namespace narrowby {
namespace {

// Decides by the exact rule whether one line is listed: the line is lower-cased, and each term
// is looked for in it on character boundaries.
class LineMatcher {
  public:
    LineMatcher(const std::vector<std::string>& terms, MatchMode mode, const CodePage& codePage,
                const TextFold* fold)
        : terms_(terms), mode_(mode), codePage_(codePage), fold_(fold) {}

    bool qualifies(std::string_view line) {
        if (terms_.empty())
            return true;
        if (fold_ != nullptr) {
            fold_->searchForm(line, lowered_);
        } else {
            lowered_.assign(line);
            codePage_.lowerInPlace(lowered_.data(), lowered_.size());
        }
        for (const std::string& term : terms_) {
            const bool found = codePage_.findAligned(lowered_, term) != std::string_view::npos;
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
    const TextFold* fold_;  // null: lower-casing alone
    std::string lowered_;
};

// The fold to apply, or null where it would change nothing.
const TextFold* activeFold(const CodePage& codePage, FoldOptions options) {
    if (!options.any())
        return nullptr;
    const TextFold& fold = TextFold::get(codePage, options);
    return fold.active() ? &fold : nullptr;
}

std::string searchForm(std::string_view text, const CodePage& codePage, FoldOptions options) {
    const TextFold* fold = activeFold(codePage, options);
    return fold != nullptr ? fold->searchForm(text) : codePage.lowered(text);
}

}  // namespace

std::vector<std::string> parseKeywords(std::string_view keywordText, const CodePage& codePage,
                                       FoldOptions fold) {
    std::string text(keywordText);
    // Every full-width space becomes one half-width space. Where the code page has no such
    // character (an empty lead-byte set), only its first byte is replaced: 81 40 -> 20 40.
    const std::string_view fullWidth = codePage.fullWidthSpace();
    for (std::size_t at; (at = codePage.findAligned(text, fullWidth)) != std::string::npos;) {
        const bool whole = codePage.isLeadByte(static_cast<std::uint8_t>(text[at]));
        text[at] = ' ';
        if (whole)
            text.erase(at + 1, fullWidth.size() - 1);
    }
    std::vector<std::string> terms;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t space = codePage.findAligned(rest, " ");
        const std::string_view piece = rest.substr(0, space);
        if (!piece.empty())
            terms.push_back(searchForm(piece, codePage, fold));
        rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    }
    return terms;
}

std::vector<std::string> termsFromTypedText(std::string_view utf8, const CodePage& codePage,
                                            FoldOptions fold) {
    if (codePage.id() == CodePageId::None)
        return parseKeywords(utf8, codePage, fold);
    constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";
    std::vector<std::string> terms;
    while (!utf8.empty()) {
        std::size_t end = 0;
        std::size_t separator = 0;
        for (; end < utf8.size(); ++end) {
            if (utf8[end] == ' ') {
                separator = 1;
                break;
            }
            if (utf8.substr(end, kFullWidthSpace.size()) == kFullWidthSpace) {
                separator = kFullWidthSpace.size();
                break;
            }
        }
        if (end > 0) {
            const auto encoded = encodeFromUtf8(utf8.substr(0, end), codePage.id());
            terms.push_back(encoded ? searchForm(*encoded, codePage, fold) : std::string(1, '\0'));
        }
        utf8.remove_prefix(end + separator);
    }
    return terms;
}

FilterResult runFilter(const LineStore& store, std::vector<std::string> terms, MatchMode mode,
                       std::int32_t maxView, FoldOptions fold) {
    FilterResult result;
    const CodePage& codePage = store.codePage();
    result.terms = std::move(terms);
    const LineIndex lineCount = store.lineCount();
    if (lineCount == 0)
        return result;
    const TextFold* textFold = activeFold(codePage, fold);
    LineMatcher matcher(result.terms, mode, codePage, textFold);

    // A limit of 0 or less ends the scan after the first line.
    if (maxView <= 0) {
        if (matcher.qualifies(store.line(0)))
            result.lines.push_back(0);
        return result;
    }
    const auto limit = static_cast<std::uint64_t>(maxView);
    if (result.terms.empty()) {
        const LineIndex listed = std::min<LineIndex>(lineCount, limit);
        result.lines.resize(listed);
        for (LineIndex i = 0; i < listed; ++i)
            result.lines[i] = i;
        return result;
    }

    // Lines without a candidate of the needed terms cannot qualify and are passed over; the
    // scan visits the others in file order. In AND mode one term must occur in every listed
    // line, so only the rarest is looked for; in OR mode any of them.
    const std::string_view content = store.content();
    const auto counts = sampleByteCounts(content);
    std::optional<CandidateSet> foldedCandidates;
    if (textFold != nullptr) {
        foldedCandidates.emplace(foldedCandidateFinders(result.terms, mode == MatchMode::All,
                                                        *textFold, content, counts));
    }
    std::vector<CandidateFinder> finders;
    for (const std::string& term : textFold == nullptr ? result.terms : std::vector<std::string>())
        finders.emplace_back(term, codePage, counts);
    if (mode == MatchMode::All && !finders.empty()) {
        const auto rarest = std::min_element(
            finders.begin(), finders.end(),
            [](const auto& a, const auto& b) { return a.frequency() < b.frequency(); });
        finders = {*rarest};
    }

    const char* base = content.data();
    const char* end = base + content.size();
    const std::uint64_t* starts = store.lineStarts();
    std::vector<const char*> next(finders.size(), nullptr);
    const char* from = base;
    LineIndex line = 0;
    for (;;) {
        const char* candidate = foldedCandidates ? foldedCandidates->find(from, end) : end;
        for (std::size_t i = 0; i < finders.size(); ++i) {
            if (next[i] == nullptr || next[i] < from)
                next[i] = finders[i].find(from, end);
            candidate = std::min(candidate, next[i]);
        }
        if (candidate == end)
            break;
        const auto offset = static_cast<std::uint64_t>(candidate - base);
        line = store.lineAt(offset, line);
        if (matcher.qualifies(store.line(line))) {
            result.lines.push_back(line);
            if (result.lines.size() >= limit)
                break;
        }
        if (line + 1 >= lineCount)
            break;
        from = base + starts[line + 1];
    }
    return result;
}

}  // namespace narrowby
