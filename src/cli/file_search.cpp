#include "cli/file_search.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/failure.h"
#include "cli/input.h"
#include "core/filter/keyword_filter.h"
#include "core/filter/match_spans.h"
#include "core/report/status_line.h"
#include "core/text/text_codec.h"

namespace narrowby::cli {
namespace {

// Term i is painted in colour i mod 6; the first term is always bold red, as grep paints.
constexpr std::string_view kTermColors[] = {"\x1b[1;31m", "\x1b[1;32m", "\x1b[1;34m",
                                            "\x1b[1;35m", "\x1b[1;36m", "\x1b[1;33m"};
constexpr std::string_view kColorReset = "\x1b[m";

void put(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

ContextWidth contextOf(const Options& options) {
    ContextWidth width;
    width.before = options.before.value_or(options.around.value_or(0));
    width.after = options.after.value_or(options.around.value_or(0));
    width.separated = options.before || options.after || options.around;
    return width;
}

// After the times of --stats: the number of every matching line, then one line per keyword
// with the number of lines holding it, the keyword as searched (lower-cased, folded) in UTF-8.
void printTermCounts(const LineStore& store, const Query& query, const Options& options,
                     const TermReadings& readings) {
    const MatchCounts counts =
        countMatches(store, query, {.mode = options.mode, .folds = options.fold},
                     narrowby::CountScope::EachTerm, {.readings = readings});
    std::fprintf(stderr, "matched=%llu\n", static_cast<unsigned long long>(counts.lines));
    for (std::size_t i = 0; i < query.terms.size(); ++i) {
        const std::string term = decodeToUtf8(query.terms[i], store.codePage().id());
        std::fprintf(stderr, "term_lines=%llu term=%s\n",
                     static_cast<unsigned long long>(counts.perTerm[i]), term.c_str());
    }
}

}  // namespace

FileSearch::FileSearch(const Options& options, const RomajiDictionary* dictionary, bool color)
    : options_(options),
      dictionary_(dictionary),
      color_(color),
      names_(options.namesShown()),
      walk_(contextOf(options)) {}

SearchOutcome FileSearch::search(const std::string& name) {
    const std::string shown = shownName(name);
    try {
        // A count reads the file once, in pieces, where it can: nothing of it is kept.
        if (options_.report() == Report::Count) {
            const std::optional<std::uint64_t> counted =
                countInput(name, options_.codePage,
                           [&](const CodePage& codePage) { return prepare(codePage); },
                           {.mode = options_.mode, .folds = options_.fold});
            if (counted)
                return printCount(shown, *counted);
        }
        const Report report = options_.report();
        // Lines are searched and written while the input still loads, where nothing written
        // needs all of it: no count, no status line or times, no lines after a listed one.
        const bool streamed = report == Report::Quiet || report == Report::FilesWithLines ||
                              report == Report::FilesWithoutLines ||
                              (report == Report::Lines && !options_.status && !options_.stats &&
                               !options_.before && !options_.after && !options_.around);
        // Nor then the lines that hold none of the query's terms: the file is read in pieces, and
        // only those where a term stands are indexed (the others' lines only counted, for -n).
        if (streamed && options_.maxView > 0) {
            if (const std::optional<SearchOutcome> listed = listInPieces(shown, name))
                return *listed;
        }
        LineStore store;
        std::atomic<bool> stop{false};
        LoadProgress progress;
        progress.stop = &stop;
        LoadOptions load;
        load.choice = options_.codePage;
        load.progress = &progress;
        // A search that ends with the program is read where the file lies: nothing is copied, and
        // no memory of its own is taken but the index.
        load.keeping = ByteKeeping::Map;
        Stream stream;
        if (streamed) {
            load.prefixes = [&](const LineStore& prefix) {
                if (!stream.decided && searchPart(shown, prefix, stream))
                    stop.store(true, std::memory_order_relaxed);
            };
        }
        const auto loadStart = std::chrono::steady_clock::now();
        const LoadResult loaded = readInput(name, load, store);
        const double loadMs = millisecondsSince(loadStart);
        if (!loaded && !(loaded.failure == LoadFailure::Stopped && stream.decided)) {
            flush();
            reportFailure(loaded.message);
            return SearchOutcome::Failed;
        }
        if (!streamed)
            return searchLoaded(shown, name, store, loadMs);
        if (!stream.decided)
            searchPart(shown, store, stream);
        if (changedUnder(shown, name, store))
            return SearchOutcome::Failed;
        return endStreamed(shown, stream.listed);
    } catch (...) {
        flush();
        reportFailure(shown + ": " + describeException(std::current_exception()));
        return SearchOutcome::Failed;
    }
}

SearchOutcome FileSearch::endStreamed(const std::string& shown, std::uint64_t listed) {
    const Report report = options_.report();
    if ((report == Report::FilesWithLines && listed > 0) ||
        (report == Report::FilesWithoutLines && listed == 0)) {
        put(shown);
        std::fputc('\n', stdout);
    }
    return listed > 0 ? SearchOutcome::Listed : SearchOutcome::NoneListed;
}

std::optional<SearchOutcome> FileSearch::listInPieces(const std::string& shown,
                                                      const std::string& name) {
    // A file's name and -q need one line.
    const bool lines = options_.report() == Report::Lines;
    const auto wanted = lines ? static_cast<std::uint64_t>(options_.maxView) : std::uint64_t{1};
    CodePageId codePage = CodePageId::Cp932;
    std::optional<MatchSpanFinder> painter;
    std::uint64_t listed = 0;
    const FileListing read = listInput(
        name, options_.codePage,
        [&](const CodePage& page) {
            codePage = page.id();
            PreparedQuery prepared = prepare(page);
            if (color_) {
                painter.emplace(
                    prepared.query.terms, page, options_.fold,
                    hasReadings(prepared.readings)
                        ? std::make_shared<const ReadingSets>(makeReadingSets(prepared.readings))
                        : nullptr);
            }
            return prepared;
        },
        {.mode = options_.mode, .folds = options_.fold, .limit = lines ? options_.maxView : 1},
        lines && options_.lineNumbers,
        [&](std::span<const ListedLine> piece) {
            const std::span<const ListedLine> taken =
                piece.first(std::min<std::size_t>(piece.size(), wanted - listed));
            listed += taken.size();
            if (!lines)
                return listed < wanted;
            for (const ListedLine& line : taken)
                printLine(shown, ':',
                          options_.lineNumbers ? std::optional(line.index + 1) : std::nullopt,
                          line.text, codePage, painter ? &*painter : nullptr);
            flush();
            return listed < wanted;
        });
    // Where nothing was written yet (no line, or -l, -L, -q), a file that changed is loaded.
    if (read == FileListing::NotRead || (read != FileListing::Listed && (!lines || listed == 0)))
        return std::nullopt;
    if (read != FileListing::Listed) {
        reportChanged(shown, read == FileListing::CutShort);
        return SearchOutcome::Failed;
    }
    return endStreamed(shown, listed);
}

bool FileSearch::changedUnder(const std::string& shown, const std::string& name,
                              const LineStore& store) {
    // A file cut short while it was read gave zeros for the lines it lost: what was written of
    // them is no line the file held. Nor is a line of a file written over in place meanwhile,
    // part old and part new; a log that only grew still holds every line read (the growth's
    // proof tells the two apart).
    const bool cutShort = store.cutShort();
    if (!cutShort && store.stillReadIn(name))
        return false;
    reportChanged(shown, cutShort);
    return true;
}

void FileSearch::reportChanged(const std::string& shown, bool cutShort) {
    flush();
    reportFailure(shown + (cutShort ? ": the file was cut short while it was read"
                                    : ": the file changed while it was read"));
}

PreparedQuery FileSearch::prepare(const CodePage& codePage) const {
    Query query = queryFromTypedText(options_.keywords, codePage,
                                     {.folds = options_.fold, .exclusions = options_.exclude});
    TermReadings readings = dictionary_ != nullptr
                                ? dictionary_->readings(query.terms, codePage, options_.fold)
                                : TermReadings{};
    return {std::move(query), std::move(readings)};
}

SearchOutcome FileSearch::printCount(const std::string& name, std::uint64_t count) {
    printName(name, ':');
    std::printf("%llu\n", static_cast<unsigned long long>(count));
    return count > 0 ? SearchOutcome::Listed : SearchOutcome::NoneListed;
}

bool FileSearch::searchPart(const std::string& shown, const LineStore& store, Stream& stream) {
    // The query and the readings are in the code page of the lines at hand (one not known yet
    // reads its first, ASCII lines alike in any).
    const CodePageId codePage = store.codePage().id();
    if (!stream.query || stream.codePage != codePage) {
        stream.codePage = codePage;
        PreparedQuery prepared = prepare(store.codePage());
        stream.query = std::move(prepared.query);
        stream.readings = std::move(prepared.readings);
    }
    const bool lines = options_.report() == Report::Lines;
    // A limit of 0 or less still looks at the first line; a file's names and -q need one line.
    const std::int32_t wanted = lines ? options_.maxView : std::min(options_.maxView, 1);
    const std::int32_t limit =
        wanted <= 0 ? wanted : wanted - static_cast<std::int32_t>(stream.listed);
    const FilterResult result = runFilter(
        store, *stream.query, {.mode = options_.mode, .folds = options_.fold, .limit = limit},
        {.readings = stream.readings, .firstLine = stream.searched});
    stream.searched = store.lineCount();
    stream.listed += result.lines.size();
    if (lines && !result.lines.empty()) {
        printLines(shown, store, result);
        flush();
    }
    stream.decided = wanted <= 0 || stream.listed >= static_cast<std::uint64_t>(wanted);
    return stream.decided;
}

SearchOutcome FileSearch::searchLoaded(const std::string& name, const std::string& path,
                                       const LineStore& store, double loadMs) {
    const auto [query, readings] = prepare(store.codePage());
    const Report report = options_.report();
    if (report == Report::Count) {
        const std::uint64_t count =
            countMatches(store, query, {.mode = options_.mode, .folds = options_.fold},
                         narrowby::CountScope::Lines, {.readings = readings})
                .lines;
        return changedUnder(name, path, store) ? SearchOutcome::Failed : printCount(name, count);
    }
    if (report != Report::Lines) {
        // The first listed line decides; a limit of 0 or less still looks at the first line only.
        const FilterResult first = runFilter(store, query,
                                             {.mode = options_.mode,
                                              .folds = options_.fold,
                                              .limit = std::min(options_.maxView, std::int32_t{1})},
                                             {.readings = readings});
        const bool listed = !first.lines.empty();
        if (changedUnder(name, path, store))
            return SearchOutcome::Failed;
        if ((report == Report::FilesWithLines && listed) ||
            (report == Report::FilesWithoutLines && !listed)) {
            put(name);
            std::fputc('\n', stdout);
        }
        return listed ? SearchOutcome::Listed : SearchOutcome::NoneListed;
    }

    const auto filterStart = std::chrono::steady_clock::now();
    const FilterResult result = runFilter(
        store, query, {.mode = options_.mode, .folds = options_.fold, .limit = options_.maxView},
        {.readings = readings});
    const double filterMs = millisecondsSince(filterStart);
    if (changedUnder(name, path, store))
        return SearchOutcome::Failed;
    printLines(name, store, result);
    if (options_.status) {
        std::optional<std::uint64_t> current;
        if (!result.lines.empty())
            current = 0;
        printName(name, ':');
        put(composeStatusLine(current, result.lines.size(), store.lineCount(), options_.maxView));
        std::fputc('\n', stdout);
    }
    if (options_.stats) {
        // The times follow the lines they were taken for.
        flush();
        if (names_)
            std::fprintf(stderr, "file=%s ", name.c_str());
        std::fprintf(stderr, "load_ms=%.3f filter_ms=%.3f lines=%llu listed=%zu\n", loadMs,
                     filterMs, static_cast<unsigned long long>(store.lineCount()),
                     result.lines.size());
        printTermCounts(store, query, options_, readings);
    }
    return result.lines.empty() ? SearchOutcome::NoneListed : SearchOutcome::Listed;
}

void FileSearch::printLines(const std::string& name, const LineStore& store,
                            const FilterResult& result) {
    MatchSpanFinder spanFinder(result.terms, store.codePage(), options_.fold, result.readingSets);
    walk_.startFile(result.lines, store.lineCount());
    while (const auto printed = walk_.next()) {
        if (printed->separatorBefore)
            put("--\n");
        printLine(name, printed->listed ? ':' : '-',
                  options_.lineNumbers ? std::optional(printed->index + 1) : std::nullopt,
                  store.line(printed->index), store.codePage().id(),
                  color_ && printed->listed ? &spanFinder : nullptr);
    }
}

void FileSearch::printLine(const std::string& name, char mark, std::optional<std::uint64_t> number,
                           std::string_view line, CodePageId codePage, MatchSpanFinder* painter) {
    // Spans never cut a character, so each piece decodes on its own.
    auto write = [&](std::string_view piece) {
        if (options_.decode) {
            decoded_ = decodeToUtf8(piece, codePage);
            piece = decoded_;
        }
        put(piece);
    };
    printName(name, mark);
    if (number)
        std::printf("%llu%c", static_cast<unsigned long long>(*number), mark);
    spans_.clear();
    if (painter != nullptr)
        painter->find(line, spans_);
    std::size_t written = 0;
    for (const MatchSpan& span : spans_) {
        write(line.substr(written, span.begin - written));
        put(kTermColors[span.term % std::size(kTermColors)]);
        write(line.substr(span.begin, span.end - span.begin));
        put(kColorReset);
        written = span.end;
    }
    write(line.substr(written));
    std::fputc('\n', stdout);
}

void FileSearch::flush() {
    if (std::fflush(stdout) != 0 && writeError_ == 0)
        writeError_ = errno;
}

void FileSearch::printName(const std::string& name, char mark) const {
    if (!names_)
        return;
    put(name);
    std::fputc(mark, stdout);
}

}  // namespace narrowby::cli
