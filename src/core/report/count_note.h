// The note on how many lines really match, shown below the status line when the result limit cut
// the list: "該当 48210 行（表示 500 行）／ error 40001・timeout 8209" (UTF-8). The terms are given
// as searched (in search form, in the file's code page) and shown decoded; with no terms (excluded
// ones alone) the part after "／" is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/text/code_page.h"

namespace narrowby {

std::string composeCountNote(const MatchCounts& counts, std::uint64_t listed,
                             const std::vector<std::string>& terms, CodePageId codePage);

}  // namespace narrowby
