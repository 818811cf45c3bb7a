/*
 * Builds the note in one string, the two line counts first, then each decoded term with its count.
 */
#include "core/report/count_note.h"

#include "core/text/text_codec.h"

namespace narrowby {

std::string composeCountNote(const MatchCounts& counts, std::uint64_t listed,
                             const std::vector<std::string>& terms, CodePageId codePage) {
    std::string note =
        "該当 " + std::to_string(counts.lines) + " 行（表示 " + std::to_string(listed) + " 行）";
    // The shorter list ends the loop, so counts.perTerm is never read past its end.
    for (std::size_t i = 0; i < terms.size() && i < counts.perTerm.size(); ++i) {
        note += i == 0 ? "／ " : "・";
        note += decodeToUtf8(terms[i], codePage) + " " + std::to_string(counts.perTerm[i]);
    }
    return note;
}

}  // namespace narrowby
