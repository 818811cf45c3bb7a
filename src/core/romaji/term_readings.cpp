#include "core/romaji/term_readings.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace narrowby {
namespace {

std::vector<LiteralMatcher::Literal> exactLiterals(const std::vector<std::string>& readings) {
    std::vector<LiteralMatcher::Literal> literals;
    for (const std::string& reading : readings)
        literals.push_back({reading, false});
    return literals;
}

// A reading's spellings in raw text are cut to the characters whose spellings multiply to at
// most this many (the first character is always kept whole).
constexpr std::size_t kMaxSpellingsPerReading = 64;
// The matcher runs its fastest engine for at most this many literals: where cutting the readings
// that have several spellings to their first character keeps a set within it, they are cut so.
constexpr std::size_t kFewLiterals = 8;

// The raw characters that lower-case to `lowered`, one character in search form's bytes. ASCII
// letters are left to the matcher's caseless literals.
std::vector<std::string> caseForms(std::string_view lowered, const CodePage& codePage) {
    if (lowered.size() == 1 && static_cast<std::uint8_t>(lowered[0]) < 0x80)
        return {std::string(lowered)};
    std::vector<std::string> forms{std::string()};
    for (const char byte : lowered) {
        std::vector<std::string> longer;
        for (const std::string& head : forms) {
            for (const std::uint8_t source : codePage.foldSources(static_cast<std::uint8_t>(byte)))
                longer.push_back(head + static_cast<char>(source));
        }
        forms = std::move(longer);
    }
    std::erase_if(forms, [&](const std::string& form) {
        return codePage.characterLength(static_cast<std::uint8_t>(form[0])) != form.size() ||
               codePage.lowered(form) != lowered;
    });
    if (forms.empty())  // a character cut at the end: its bytes as they are
        forms.emplace_back(lowered);
    return forms;
}

// The raw spellings of a reading's first characters, as many as `most` allows; true when they
// spell it whole.
bool spellingsOf(std::string_view reading, const TextFold& fold, std::size_t most,
                 std::vector<std::string>& out) {
    const CodePage& codePage = fold.codePage();
    std::vector<std::uint8_t> starts;
    codePage.characterStarts(reading, starts);
    std::vector<std::string> spellings{std::string()};
    for (std::size_t at = 0; at < reading.size();) {
        std::size_t next = at + 1;
        while (next < reading.size() && !starts[next])
            ++next;
        std::vector<std::string> forms;
        for (const std::string& spelling : fold.spellings(reading.substr(at, next - at))) {
            for (std::string& form : caseForms(spelling, codePage))
                forms.push_back(std::move(form));
        }
        if (at > 0 && spellings.size() * forms.size() > most) {
            out = std::move(spellings);
            return false;
        }
        std::vector<std::string> longer;
        for (const std::string& head : spellings) {
            for (const std::string& form : forms)
                longer.push_back(head + form);
        }
        spellings = std::move(longer);
        at = next;
    }
    out = std::move(spellings);
    return true;
}

bool isAsciiLetter(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// Adds `spelling` (raw bytes) as candidate literals of `term`. The matcher's caseless literals
// take every byte that is an ASCII letter in either case, also the second byte of a Shift-JIS
// character (ア 83 41 would match ヂ 83 61): a spelling with such a byte is added exact instead,
// once for each case of its own one-byte letters, cut before the letter that would make more than
// kMaxSpellingsPerReading of them (a prefix of a reading spells no reading whole).
void addCandidate(const std::string& spelling, std::size_t term, const CodePage& codePage,
                  CandidateLiterals& candidates) {
    std::vector<std::uint8_t> starts;
    codePage.characterStarts(spelling, starts);
    bool letterInACharacter = false;
    for (std::size_t i = 0; i < spelling.size(); ++i)
        letterInACharacter = letterInACharacter || (!starts[i] && isAsciiLetter(spelling[i]));
    if (!letterInACharacter) {
        candidates.literals.push_back({spelling, true});
        candidates.wholeTerm.push_back(term);
        return;
    }
    std::vector<std::string> forms{std::string()};
    for (std::size_t i = 0; i < spelling.size(); ++i) {
        const char byte = spelling[i];
        const bool ownLetter = starts[i] && isAsciiLetter(byte);
        if (ownLetter && 2 * forms.size() > kMaxSpellingsPerReading) {
            term = CandidateLiterals::kPart;
            break;
        }
        const std::size_t count = forms.size();
        for (std::size_t f = 0; f < count; ++f) {
            if (ownLetter)
                forms.push_back(forms[f] + static_cast<char>(byte & ~0x20));
            forms[f] += ownLetter ? static_cast<char>(byte | 0x20) : byte;
        }
    }
    for (std::string& form : forms) {
        candidates.literals.push_back({std::move(form), false});
        candidates.wholeTerm.push_back(term);
    }
}

}  // namespace

ReadingSet::ReadingSet(const std::vector<std::string>& readings)
    : matcher_(exactLiterals(readings)) {
    for (const std::string& reading : readings) {
        lengths_.push_back(reading.size());
        longest_ = std::max(longest_, reading.size());
    }
}

bool ReadingSet::occursIn(std::string_view form, const CodePage& codePage,
                          LiteralMatcher::Scratch& scratch,
                          std::vector<std::uint8_t>& starts) const {
    bool classed = false;
    bool found = false;
    matcher_.scan(form, scratch, [&](std::size_t begin, std::size_t) {
        if (!classed) {
            codePage.characterStarts(form, starts);
            classed = true;
        }
        found = starts[begin] != 0;
        return !found;
    });
    return found;
}

void ReadingSet::occurrences(std::string_view form, const std::vector<std::uint8_t>& starts,
                             LiteralMatcher::Scratch& scratch,
                             std::vector<std::pair<std::size_t, std::size_t>>& found) const {
    found.clear();
    matcher_.scan(form, scratch, [&](std::size_t begin, std::size_t reading) {
        if (starts[begin])
            found.emplace_back(begin, lengths_[reading]);
        return true;
    });
    std::sort(found.begin(), found.end());
}

ReadingSets makeReadingSets(const TermReadings& readings) {
    ReadingSets sets(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (!readings[i].empty())
            sets[i] = std::make_unique<ReadingSet>(readings[i]);
    }
    return sets;
}

bool hasReadings(const TermReadings& readings) {
    return std::any_of(readings.begin(), readings.end(),
                       [](const std::vector<std::string>& r) { return !r.empty(); });
}

CandidateLiterals readingCandidates(const std::vector<std::string>& terms,
                                    const TermReadings& readings, bool allTerms,
                                    const TextFold& fold) {
    auto readingsOf = [&](std::size_t term) {
        return term < readings.size() && !readings[term].empty()
                   ? readings[term]
                   : std::vector<std::string>{terms[term]};
    };
    std::vector<std::size_t> chosen;
    if (allTerms && !terms.empty()) {
        // A term without readings beats any with them; among those, the longest (the rarest,
        // as a rule), and among terms with readings, the one with the fewest.
        auto cost = [&](std::size_t term) {
            const bool plain = term >= readings.size() || readings[term].empty();
            return plain ? std::pair<std::size_t, std::size_t>{0, ~terms[term].size()}
                         : std::pair<std::size_t, std::size_t>{1, readings[term].size()};
        };
        std::size_t best = 0;
        for (std::size_t i = 1; i < terms.size(); ++i) {
            if (cost(i) < cost(best))
                best = i;
        }
        chosen.push_back(best);
    } else {
        for (std::size_t i = 0; i < terms.size(); ++i)
            chosen.push_back(i);
    }
    // Spellings by their bytes, each with the term it spells whole, if any. Under an active fold
    // a spelling may fold with the text around it, so none counts as whole.
    auto spellingsUpTo = [&](std::size_t most) {
        std::map<std::string, std::size_t> spellings;
        std::vector<std::string> ofReading;
        for (const std::size_t term : chosen) {
            for (const std::string& reading : readingsOf(term)) {
                const bool whole = spellingsOf(reading, fold, most, ofReading) && !fold.active();
                for (std::string& spelling : ofReading) {
                    auto [at, added] =
                        spellings.try_emplace(std::move(spelling), CandidateLiterals::kPart);
                    if (whole && at->second == CandidateLiterals::kPart)
                        at->second = term;
                }
            }
        }
        return spellings;
    };
    std::map<std::string, std::size_t> spellings = spellingsUpTo(kMaxSpellingsPerReading);
    if (spellings.size() > kFewLiterals) {
        std::map<std::string, std::size_t> cut = spellingsUpTo(1);
        if (cut.size() <= kFewLiterals)
            spellings = std::move(cut);
    }
    // An empty spelling marks no place, and no line holds a NUL (the content ends at the first
    // one; a keyword the code page cannot write is searched as a NUL): neither is a candidate.
    CandidateLiterals candidates;
    for (const auto& [spelling, term] : spellings) {
        if (!spelling.empty() && spelling.find('\0') == std::string::npos)
            addCandidate(spelling, term, fold.codePage(), candidates);
    }
    return candidates;
}

}  // namespace narrowby
