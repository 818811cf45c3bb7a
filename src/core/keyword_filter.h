// The keyword filter: the program's one search.
//
// Keyword text (in the file's code page) is parsed into lower-cased terms, then the lines are
// taken in file order and a line is listed when it holds every term (MatchMode::All) or at least
// one (MatchMode::Any), compared after lower-casing both sides, each occurrence counting only
// where it starts on a character boundary of the line. The scan ends as soon as `maxView` lines
// are listed; with a limit of 0 or less it ends after the first line.
//
// The result is the listed lines' indices into the store, in file order; the caller shows them
// without copying a line. The scan never lower-cases the whole buffer: it looks for raw bytes
// that could match a term and checks each line it lands on by the exact rule above.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/line_store.h"

namespace narrowby {

enum class MatchMode { All, Any };

// Splits keyword text at half-width and full-width spaces and lower-cases each piece; empty
// pieces give no term. Terms keep their order, and a term typed twice is held twice.
std::vector<std::string> parseKeywords(std::string_view keywordText, const CodePage& codePage);

struct FilterResult {
    std::vector<std::string> terms;  // the parsed terms (the window's `Keywords`)
    std::vector<LineIndex> lines;    // listed lines, in file order
};

FilterResult runFilter(const LineStore& store, std::string_view keywordText, MatchMode mode,
                       std::int32_t maxView);

}  // namespace narrowby
