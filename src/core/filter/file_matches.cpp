#include "core/filter/file_matches.h"

#include <algorithm>
#include <vector>

namespace narrowby {

std::optional<std::uint64_t> countFileMatches(const std::string& path, CodePageChoice choice,
                                              const Prepare& prepare, const SearchOptions& options,
                                              std::uint64_t pieceBytes) {
    const std::optional<FilePieces> pieces = FilePieces::open(path, choice, pieceBytes);
    if (!pieces)
        return std::nullopt;
    const PreparedQuery prepared = prepare(pieces->codePage());
    std::vector<std::uint64_t> sampleStarts;
    const PieceSearch count(pieces->firstLines(sampleStarts), prepared.query, options,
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

FileListing listFileMatches(const std::string& path, CodePageChoice choice, const Prepare& prepare,
                            const SearchOptions& options, const ListedLines& lines,
                            std::uint64_t pieceBytes) {
    const std::optional<FilePieces> pieces = FilePieces::open(path, choice, pieceBytes);
    if (!pieces)
        return FileListing::NotRead;
    const PreparedQuery prepared = prepare(pieces->codePage());
    std::vector<std::uint64_t> sampleStarts;
    const PieceSearch search(pieces->firstLines(sampleStarts), prepared.query, options,
                             {.readings = prepared.readings});
    const auto limit = static_cast<std::uint64_t>(std::max(options.limit, 1));
    // Each piece's lines wait in a place of their own, as bytes of the mapping, until every
    // earlier piece's lines are handed out.
    std::vector<std::vector<std::string_view>> perPiece(pieces->count());
    const std::optional<std::size_t> used = pieces->visit(
        [&](std::size_t k, const LineStore& piece) {
            const std::vector<LineIndex> listed = search.list(piece, limit);
            perPiece[k].reserve(listed.size());
            for (const LineIndex i : listed)
                perPiece[k].push_back(piece.line(i));
        },
        [&](std::string_view bytes) { return search.mayList(bytes); },
        [&](std::size_t k) {
            const std::vector<std::string_view> listed = std::move(perPiece[k]);
            return listed.empty() || lines(listed);
        });
    if (used)
        return FileListing::Listed;
    return pieces->cutShort() ? FileListing::CutShort : FileListing::Changed;
}

}  // namespace narrowby
