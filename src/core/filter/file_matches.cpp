#include "core/filter/file_matches.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/store/line_breaks.h"

namespace narrowby {
namespace {

// Calls use(pieces, search) with the file's pieces and the query's plan for them, weighed on the
// file's first lines; false where the file is not read in pieces (FilePieces::open).
bool searchPieces(const std::string& path, CodePageChoice choice, const Prepare& prepare,
                  const SearchOptions& options, std::uint64_t pieceBytes,
                  const std::function<void(const FilePieces&, const PieceSearch&)>& use) {
    const std::optional<FilePieces> pieces = FilePieces::open(path, choice, pieceBytes);
    if (!pieces)
        return false;
    const PreparedQuery prepared = prepare(pieces->codePage());
    std::vector<std::uint64_t> sampleStarts;
    const PieceSearch search(pieces->firstLines(sampleStarts), prepared.query, options,
                             {.readings = prepared.readings});
    use(*pieces, search);
    return true;
}

}  // namespace

std::optional<std::uint64_t> countFileMatches(const std::string& path, CodePageChoice choice,
                                              const Prepare& prepare, const SearchOptions& options,
                                              std::uint64_t pieceBytes) {
    std::optional<std::uint64_t> total;
    searchPieces(
        path, choice, prepare, options, pieceBytes,
        [&](const FilePieces& pieces, const PieceSearch& search) {
            // Each piece's count has a place of its own, so that those past the
            // content's end are left out once it is known where that is.
            std::vector<std::uint64_t> perPiece(pieces.count(), 0);
            const std::optional<std::size_t> used = pieces.visit(
                [&](std::size_t k, const LineStore& lines) { perPiece[k] = search.lines(lines); },
                [&](std::size_t, std::string_view bytes) { return search.mayList(bytes); });
            if (used)
                total =
                    std::accumulate(perPiece.begin(), perPiece.begin() + *used, std::uint64_t{0});
        });
    return total;
}

FileListing listFileMatches(const std::string& path, CodePageChoice choice, const Prepare& prepare,
                            const SearchOptions& options, bool numbered, const ListedLines& lines,
                            std::uint64_t pieceBytes) {
    FileListing read = FileListing::NotRead;
    searchPieces(path, choice, prepare, options, pieceBytes,
                 [&](const FilePieces& pieces, const PieceSearch& search) {
                     const auto limit = static_cast<std::uint64_t>(std::max(options.limit, 1));
                     // Each piece's lines wait in a place of their own, as bytes of the mapping
                     // with their indices in the piece, until every earlier piece's lines are
                     // handed out; with their pieces' line counts, which number them then.
                     std::vector<std::vector<ListedLine>> perPiece(pieces.count());
                     std::vector<LineIndex> lineCounts(numbered ? pieces.count() : 0, 0);
                     LineIndex firstOfPiece = 0;
                     const std::optional<std::size_t> used = pieces.visit(
                         [&](std::size_t k, const LineStore& piece) {
                             const std::vector<LineIndex> listed = search.list(piece, limit);
                             perPiece[k].reserve(listed.size());
                             for (const LineIndex i : listed)
                                 perPiece[k].push_back({i, piece.line(i)});
                             if (numbered)
                                 lineCounts[k] = piece.lineCount();
                         },
                         [&](std::size_t k, std::string_view bytes) {
                             if (search.mayList(bytes))
                                 return true;
                             if (numbered)
                                 lineCounts[k] = countLinesToNul(bytes.data(), bytes.size());
                             return false;
                         },
                         [&](std::size_t k) {
                             std::vector<ListedLine> listed = std::move(perPiece[k]);
                             for (ListedLine& line : listed)
                                 line.index = numbered ? firstOfPiece + line.index : 0;
                             if (numbered)
                                 firstOfPiece += lineCounts[k];
                             return listed.empty() || lines(listed);
                         });
                     read = used                ? FileListing::Listed
                            : pieces.cutShort() ? FileListing::CutShort
                                                : FileListing::Changed;
                 });
    return read;
}

}  // namespace narrowby
