#include "core/filter/file_count.h"

#include <vector>

namespace narrowby {

std::optional<std::uint64_t> countFileMatches(
    const std::string& path, CodePageChoice choice,
    const std::function<PreparedQuery(const CodePage&)>& prepare, const SearchOptions& options,
    std::uint64_t pieceBytes) {
    const std::optional<FilePieces> pieces = FilePieces::open(path, choice, pieceBytes);
    if (!pieces)
        return std::nullopt;
    const PreparedQuery prepared = prepare(pieces->codePage());
    std::vector<std::uint64_t> sampleStarts;
    const PieceCount count(pieces->firstLines(sampleStarts), prepared.query, options,
                           {.readings = prepared.readings});
    // Each piece's count has a place of its own, so that those past the content's end are left
    // out once it is known where that is.
    std::vector<std::uint64_t> perPiece(pieces->count(), 0);
    const std::optional<std::size_t> used = pieces->visit(
        [&](std::size_t k, const LineStore& lines) { perPiece[k] = count.lines(lines); },
        [&](std::string_view bytes) { return count.mayList(bytes); });
    if (!used)
        return std::nullopt;
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < *used; ++k)
        total += perPiece[k];
    return total;
}

}  // namespace narrowby
