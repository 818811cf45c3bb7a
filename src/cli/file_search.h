// FileSearch: narrowby-filter's search of its inputs, one after another, each on its own (its
// own code page, limit and context groups), and what it writes to stdout for each, as the
// options ask:
//   - the listed lines, each exactly as stored (or converted to UTF-8 with --decode), after the
//     file's name when names are shown and the line's number with -n, each followed by ":" on
//     a listed line and "-" on a context line, as grep writes them; then the status line;
//   - or the number of every matching line, after "NAME:" when names are shown;
//   - or the file's name, when it has a listed line (-l) or has none (-L);
//   - or nothing (-q).
// A file has a listed line when the window would list one with the same search (its first line
// is looked at even with a limit of 0). An input that cannot be read, or whose search throws,
// gets one line on stderr (failure.h); the next input is searched all the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/context_lines.h"
#include "cli/options.h"
#include "core/filter/file_matches.h"
#include "core/filter/match_spans.h"
#include "core/romaji/romaji_dictionary.h"

namespace narrowby::cli {

enum class SearchOutcome { Listed, NoneListed, Failed };

class FileSearch {
  public:
    // `dictionary` (null without romaji search) and `options` must outlive the search.
    FileSearch(const Options& options, const RomajiDictionary* dictionary, bool color);

    SearchOutcome search(const std::string& name);
    // The error of the first write to stdout that failed (errno), or 0.
    int writeError() const { return writeError_; }

  private:
    // An input searched as it loads: the lines searched and listed so far, the query in the code
    // page of the lines at hand, and whether the lines listed decide the input's outcome (the
    // limit reached, or a line found where one decides).
    struct Stream {
        LineIndex searched = 0;
        std::uint64_t listed = 0;
        bool decided = false;
        CodePageId codePage = CodePageId::Cp932;
        std::optional<Query> query;
        TermReadings readings;
    };
    // Searches the lines of `store` past those searched, and writes the listed ones; true once
    // the outcome is decided.
    bool searchPart(const std::string& shown, const LineStore& store, Stream& stream);
    // The query for lines read in `codePage`, with its terms' readings.
    PreparedQuery prepare(const CodePage& codePage) const;
    // Writes the count of an input's matching lines.
    SearchOutcome printCount(const std::string& name, std::uint64_t count);
    // Lists the lines of a file read in pieces, never loaded (listInput), where nothing written
    // needs more than the lines and their numbers, or than the first line (-l, -L, -q): nullopt
    // where the file must be loaded instead, nothing written.
    std::optional<SearchOutcome> listInPieces(const std::string& shown, const std::string& name);
    // What a streamed search writes and gives once `listed` lines were listed: the file's name
    // for -l or -L.
    SearchOutcome endStreamed(const std::string& shown, std::uint64_t listed);
    // Whether the file (`name`, shown as `shown`) was cut short or written over while it was
    // read, so that no line read of it may be written; says so on stderr.
    bool changedUnder(const std::string& shown, const std::string& name, const LineStore& store);
    // Says on stderr that lines of the file were read while it was cut short or written over.
    void reportChanged(const std::string& shown, bool cutShort);
    SearchOutcome searchLoaded(const std::string& name, const std::string& path,
                               const LineStore& store, double loadMs);
    void printLines(const std::string& name, const LineStore& store, const FilterResult& result);
    // One line as printLines writes it, after its number when given; `painter` paints its
    // matches. The line is in `codePage`.
    void printLine(const std::string& name, char mark, std::optional<std::uint64_t> number,
                   std::string_view line, CodePageId codePage, MatchSpanFinder* painter);
    // Writes out what stdout holds, noting the first failure.
    void flush();
    // The file's name and `mark` when names are shown.
    void printName(const std::string& name, char mark) const;

    const Options& options_;
    const RomajiDictionary* dictionary_;
    bool color_;
    bool names_;
    ContextWalk walk_;
    int writeError_ = 0;
    // printLine's buffers, kept from line to line.
    std::vector<MatchSpan> spans_;
    std::string decoded_;
};

}  // namespace narrowby::cli
