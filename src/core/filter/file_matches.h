// The lines of a plain file that a query lists, counted or listed as the file is read in pieces on
// every core (file_pieces.h) instead of loaded: what countMatches or runFilter over the file's
// loaded store gives, without the memory and the time of an index of every line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/filter/keyword_filter.h"
#include "core/store/file_pieces.h"

namespace narrowby {

// A query and its terms' readings, in search form in one code page.
struct PreparedQuery {
    Query query;
    TermReadings readings;
};
using Prepare = std::function<PreparedQuery(const CodePage&)>;

// The count of the lines of the file at `path` that the query `prepare` makes for the file's code
// page (`choice`, or as a load detects it) lists with no limit, in the mode and with the folds of
// `options`. Nullopt where the file is not read this way (FilePieces::open) or changed while it
// was read: the caller loads it.
std::optional<std::uint64_t> countFileMatches(const std::string& path, CodePageChoice choice,
                                              const Prepare& prepare, const SearchOptions& options,
                                              std::uint64_t pieceBytes = FilePieces::kPieceBytes);

// The first options.limit (more than 0) lines of the same file that the query lists, as runFilter
// over the loaded file lists them, handed to `lines` as the read finds them: in file order, the
// lines of one piece at a time (each as the file's bytes, without its break; a piece may hold
// more lines than are still wanted), one call at a time. `lines` returns false once it wants no
// more; the read then stops. The query is prepared first, before any line is handed out. With
// `numbered` each line comes with its index in the file, for which the lines of the pieces that
// hold no listed line are counted too; without it the index is 0.
//   NotRead   the file is not read this way (FilePieces::open), and no line was handed out: the
//             caller loads it
//   Listed    every line handed out is as the file holds it (a log that only grew meanwhile is
//             read as it was opened)
//   Changed   the file was written to while it was read: lines handed out may be part old,
//             part new
//   CutShort  the file was cut short while it was read: the lines it lost read as zeros
enum class FileListing { NotRead, Listed, Changed, CutShort };
struct ListedLine {
    LineIndex index = 0;
    std::string_view text;
    friend bool operator==(const ListedLine&, const ListedLine&) = default;
};
using ListedLines = std::function<bool(std::span<const ListedLine> lines)>;
FileListing listFileMatches(const std::string& path, CodePageChoice choice, const Prepare& prepare,
                            const SearchOptions& options, bool numbered, const ListedLines& lines,
                            std::uint64_t pieceBytes = FilePieces::kPieceBytes);

}  // namespace narrowby
