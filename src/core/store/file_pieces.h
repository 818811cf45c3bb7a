// FilePieces: the lines of a plain file visited in pieces on every core, without a copy of its
// bytes and without an index of all its lines: how a count over a whole file runs as fast as the
// file can be read.
//
// The file is mapped read-only (file_mapping.h) and cut into pieces of about `pieceBytes`, each
// starting just after a line break (a CR LF is never cut). Each piece is indexed on its own, into
// memory of the thread that visits it, and handed to the visitor as a LineStore (LineStore::over)
// whose lines are exactly the lines a load of the file lists there, read in the code page a load
// chooses: the one asked for, or detected as a load detects it (code_page_detect.h), from the
// file's first byte of 0x80 or more, which a first pass looks for on every core. The content ends
// at the first NUL, as a load's does: the piece holding it ends there, and no later piece is part
// of the content.
//
// Only for a file that a load reads as it lies: a regular file, not empty, not compressed and not
// UTF-16 (by its first bytes, or chosen). For every other file open() gives nullopt and the caller
// loads it, and so hears why it cannot be read. What was visited is true only when visit() says
// so: a file changed while it was read (written in place, cut short: its lost pages read as zeros)
// gives nullopt, and the caller loads it again. A log that only grew meanwhile is visited as it
// was opened, as a load reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/file_mapping.h"
#include "core/store/line_store.h"
#include "core/store/regular_file.h"
#include "core/text/code_page.h"

namespace narrowby {

class FilePieces {
  public:
    // Big enough that a piece's start costs nothing beside its lines, small enough that a piece
    // is still in the cache when its lines are searched after being indexed.
    static constexpr std::uint64_t kPieceBytes = 256u << 10;

    static std::optional<FilePieces> open(const std::string& path, CodePageChoice choice,
                                          std::uint64_t pieceBytes = kPieceBytes);

    const CodePage& codePage() const { return *codePage_; }
    // How many pieces the file is cut into.
    std::size_t count() const {
        return static_cast<std::size_t>((mapping_.size() + pieceBytes_ - 1) / pieceBytes_);
    }

    // The lines of the content's first piece or so (up to kPieceBytes, to the end of a line),
    // indexed into `starts`: what a plan for the pieces is weighed on.
    LineStore firstLines(std::vector<std::uint64_t>& starts) const;

    // Calls visit(k, lines) with the lines of every piece k up to the one the content ends in, in
    // no particular order, on the threads the process may use (the first on this one); pieces
    // past that one may be visited too, and are no part of the content. Returns how many of the
    // first pieces make up the content, or nullopt when the file changed while it was read. What
    // `visit` throws is thrown on once every thread has ended.
    // With `wanted`, a piece k whose bytes (up to its end, past a NUL in it) wanted(k, bytes)
    // declines is not indexed nor visited: none of its lines is wanted.
    // With `inOrder`, inOrder(k) is called for every piece k of the content, in file order, one
    // call at a time, each once the piece was handled (visit(k) returned, or it was declined or
    // holds no line start) and inOrder(k - 1) returned, on whichever thread handled the last of
    // those. Once it returns false no more pieces are visited or handed to it, and the count
    // returned tells nothing; nullopt still tells that the file changed.
    using Visit = std::function<void(std::size_t piece, const LineStore& lines)>;
    using Wanted = std::function<bool(std::size_t piece, std::string_view bytes)>;
    using InOrder = std::function<bool(std::size_t piece)>;
    std::optional<std::size_t> visit(const Visit& visit, const Wanted& wanted = {},
                                     const InOrder& inOrder = {}) const;
    // Whether the file is now shorter than what was mapped of it, or a page read was lost: why
    // visit() gave nullopt, when it is not that the file was written to.
    bool cutShort() const { return mapping_.cutShort(); }

  private:
    FilePieces(std::unique_ptr<RegularFile> file, FileMapping mapping, std::string proof,
               const CodePage& codePage, std::uint64_t pieceBytes)
        : file_(std::move(file)),
          mapping_(std::move(mapping)),
          proof_(std::move(proof)),
          codePage_(&codePage),
          pieceBytes_(pieceBytes) {}

    // Whether what is read through the mapping is what the file held when mapped: it was not
    // written to, or it only grew at its end (growth_proof.h), and no page was lost.
    bool stillAsMapped() const;

    // The lines of the content in [from, to), which starts a line, indexed into `starts`; `ended`
    // tells whether the content ends there, at a NUL.
    LineStore lines(std::uint64_t from, std::uint64_t to, std::vector<std::uint64_t>& starts,
                    bool& ended) const;

    std::unique_ptr<RegularFile> file_;
    FileMapping mapping_;
    std::string proof_;  // growthProof of the bytes as mapped
    const CodePage* codePage_;
    std::uint64_t pieceBytes_;
};

}  // namespace narrowby
