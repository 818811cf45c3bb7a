// How many lines of a plain file a query lists, counted as the file is read in pieces on every
// core (file_pieces.h) instead of loaded: the same count as countMatches over the file's loaded
// store, without the memory and the time of an index of every line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/filter/keyword_filter.h"
#include "core/store/file_pieces.h"

namespace narrowby {

// A query and its terms' readings, in search form in one code page.
struct PreparedQuery {
    Query query;
    TermReadings readings;
};

// The count of the lines of the file at `path` that the query `prepare` makes for the file's code
// page (`choice`, or as a load detects it) lists with no limit, in the mode and with the folds of
// `options`. Nullopt where the file is not read this way (FilePieces::open) or changed while it
// was read: the caller loads it.
std::optional<std::uint64_t> countFileMatches(
    const std::string& path, CodePageChoice choice,
    const std::function<PreparedQuery(const CodePage&)>& prepare, const SearchOptions& options,
    std::uint64_t pieceBytes = FilePieces::kPieceBytes);

}  // namespace narrowby
