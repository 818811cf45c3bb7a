// A count over a file read in pieces (file_matches.h, file_pieces.h), held against the count over
// the file's loaded store: the same number for every query, on files whose breaks, NULs, code pages
// and late non-ASCII bytes fall on and beside the pieces' ends; the files it leaves to a load; and
// a file changed while it is read, which gives no count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/filter/file_matches.h"
#include "core/filter/keyword_filter.h"
#include "core/store/file_pieces.h"
#include "core/store/line_store.h"
#include "scratch_dir.h"
#include "thread_starts.h"

namespace narrowby {
namespace {

using test::ScratchDir;

// Lines of ASCII words, CR LF, lone CR and LF breaks, and characters of `codePage` (given as
// its bytes) at random, as many bytes as `size`.
std::string randomLines(std::mt19937& random, std::size_t size,
                        const std::vector<std::string>& characters) {
    static const std::vector<std::string> words = {"e", "r",    "er", "a",  " ",  "E",
                                                   "x", "\r\n", "\r", "\n", "\n", "re"};
    std::string out;
    while (out.size() < size) {
        if (!characters.empty() && random() % 4 == 0)
            out += characters[random() % characters.size()];
        else
            out += words[random() % words.size()];
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> contents() {
    std::mt19937 random(7);
    const std::vector<std::string> shiftJis = {"\x83\x65", "\x83\x41", "\x82\xA0", "\x83\x72"};
    const std::vector<std::string> eucJp = {"\xA5\xC6", "\xA4\xA2", "\xC5\xEC"};
    const std::vector<std::string> utf8 = {"\xC3\xA9", "\xE3\x83\x86", "\xEF\xBD\x85"};
    std::vector<std::pair<std::string, std::string>> all = {
        {"one line without a break", "e r"},
        {"breaks of every kind", "e\r\nr\re\n\r\n\rer"},
        {"a NUL first", std::string("\0e\n", 3)},
        {"a NUL after a CR", std::string("e r\r\0e\n", 7)},
        {"a NUL in a line", std::string("e\nr e\0er\ne\n", 11)},
        {"Shift-JIS whose trail bytes read as ASCII", randomLines(random, 3000, shiftJis)},
        {"EUC-JP", randomLines(random, 3000, eucJp)},
        {"UTF-8", randomLines(random, 3000, utf8)},
        {"UTF-8 mark", "\xEF\xBB\xBF" + randomLines(random, 2000, utf8)},
        {"a line longer than many pieces", "e\n" + std::string(5000, 'r') + " e\nr\n"},
    };
    // Past the first pass's first blocks: a late first byte of 0x80 or more, which decides the
    // code page, and a late NUL, after which nothing counts.
    const std::string ascii = randomLines(random, (5u << 20) + 333, {});
    all.emplace_back("late Shift-JIS", ascii + randomLines(random, 4000, shiftJis));
    all.emplace_back("late UTF-8", ascii + randomLines(random, 4000, utf8));
    all.emplace_back("a late NUL", ascii + std::string("e\0", 2) + ascii);
    all.emplace_back("Shift-JIS throughout", randomLines(random, 3u << 20, shiftJis));
    // A rare term here and there: most pieces hold none, and are never indexed.
    std::string rare;
    for (int i = 0; i < 12; ++i)
        rare += ascii.substr(0, 400000 + static_cast<std::size_t>(i) * 777) + "\nzebra e\r\n";
    all.emplace_back("a rare term here and there", rare);
    // A NUL in a piece that no term stands in, and the rare term only past it.
    all.emplace_back("a NUL where no term is", ascii + std::string("\0", 1) + ascii + "zebra\n");
    // Kana that read alike in EUC-JP and Shift-JIS, and only far past them what tells the two
    // apart.
    all.emplace_back(
        "a code page told far from its first bytes",
        "\xA4\xA2\xA4\xA4\n" + std::string(3000, 'r') + "\n" + randomLines(random, 4000, shiftJis));
    return all;
}

struct Search {
    const char* typed;
    SearchOptions options;
};

PreparedQuery prepared(const Search& search, const CodePage& codePage) {
    return {queryFromTypedText(search.typed, codePage, search.options), {}};
}

// A listed line as the tests compare it: its number (from 1) and ":" before it when numbered.
std::string shown(std::optional<LineIndex> index, std::string_view text) {
    return (index ? std::to_string(*index + 1) + ":" : std::string()) + std::string(text);
}

// The lines a listing in pieces hands out, in order, with the limit of `options`, numbered or
// not; false from the listing's callback once the limit is reached, as a caller that prints them
// does.
std::optional<std::vector<std::string>> listedInPieces(const std::string& path,
                                                       const Search& search, std::int32_t limit,
                                                       std::uint64_t pieceBytes,
                                                       bool numbered = false) {
    SearchOptions options = search.options;
    options.limit = limit;
    std::vector<std::string> lines;
    const FileListing read = listFileMatches(
        path, kAutomaticCodePage,
        [&](const CodePage& codePage) { return prepared(search, codePage); }, options, numbered,
        [&](std::span<const ListedLine> piece) {
            for (const ListedLine& line : piece) {
                if (lines.size() < static_cast<std::size_t>(limit))
                    lines.push_back(
                        shown(numbered ? std::optional(line.index) : std::nullopt, line.text));
            }
            return lines.size() < static_cast<std::size_t>(limit);
        },
        pieceBytes);
    if (read != FileListing::Listed)
        return std::nullopt;
    return lines;
}

// Counted or listed in pieces, a file gives what its loaded store gives: the count, and the first
// lines up to a limit, in order, with their numbers when asked for.
TEST(FileMatchesOnThreads, CountsAndListsWhatTheLoadedStoreDoes) {
    const SearchOptions folds{.folds = {.width = true, .kana = true}};
    const std::vector<Search> searches = {
        {"e", {}},
        {"e r", {}},
        {"e r", {.mode = MatchMode::Any}},
        {"zebra", {}},
        {"zebra e", {}},
        {"zebra ｅ", folds},
        {"-e", {.exclusions = true}},
        {"r -e", {.exclusions = true}},
        {"テ", {}},
        {"ア e", {.mode = MatchMode::Any}},
        {"é", {}},
        {"ｅ r", folds},
        {"ﾃ", folds},
        {"", {}},
    };
    ScratchDir dir;
    for (const auto& [name, bytes] : contents()) {
        const std::string path = dir.write("file.txt", bytes);
        LineStore loaded;
        ASSERT_TRUE(loaded.load(path)) << name;
        for (const Search& search : searches) {
            const PreparedQuery query = prepared(search, loaded.codePage());
            const std::uint64_t expected =
                countMatches(loaded, query.query, search.options, CountScope::Lines).lines;
            // Pieces of a byte, of a few, and of the size lines usually take; and the usual ones,
            // on several threads for the big files.
            for (const std::uint64_t pieceBytes : {std::uint64_t{1}, std::uint64_t{7},
                                                   std::uint64_t{4096}, FilePieces::kPieceBytes}) {
                if (pieceBytes < 4096 && bytes.size() > 100000)
                    continue;
                const std::optional<std::uint64_t> counted = countFileMatches(
                    path, kAutomaticCodePage,
                    [&](const CodePage& codePage) { return prepared(search, codePage); },
                    search.options, pieceBytes);
                ASSERT_TRUE(counted.has_value()) << name;
                EXPECT_EQ(*counted, expected)
                    << name << ", \"" << search.typed << "\", pieces of " << pieceBytes;
                for (const std::int32_t limit : {1, 3, 500}) {
                    SearchOptions options = search.options;
                    options.limit = limit;
                    const FilterResult result = runFilter(loaded, query.query, options);
                    for (const bool numbered : {false, true}) {
                        std::vector<std::string> lines;
                        for (const LineIndex i : result.lines)
                            lines.push_back(
                                shown(numbered ? std::optional(i) : std::nullopt, loaded.line(i)));
                        EXPECT_EQ(listedInPieces(path, search, limit, pieceBytes, numbered), lines)
                            << name << ", \"" << search.typed << "\", pieces of " << pieceBytes
                            << ", at most " << limit << (numbered ? ", numbered" : "");
                    }
                }
            }
        }
        // A code page chosen reads the file in it, as a load in it does.
        LineStore asEuc;
        ASSERT_TRUE(asEuc.load(path, CodePageId::EucJp)) << name;
        const PreparedQuery query = prepared(searches[8], asEuc.codePage());
        EXPECT_EQ(
            countFileMatches(
                path, CodePageId::EucJp,
                [&](const CodePage& codePage) { return prepared(searches[8], codePage); }, {}),
            countMatches(asEuc, query.query, {}, CountScope::Lines).lines)
            << name;
    }
}

TEST(FilePieces, LeavesToALoadWhatALoadDoesNotReadAsItLies) {
    ScratchDir dir;
    const struct {
        const char* name;
        std::string bytes;
        CodePageChoice choice;
    } declined[] = {
        {"empty", "", kAutomaticCodePage},
        {"gzip", std::string("\x1F\x8B\x08\0\0\0\0\0", 8), kAutomaticCodePage},
        {"UTF-16 with a mark",
         std::string("\xFF\xFE"
                     "a\0\n\0",
                     6),
         kAutomaticCodePage},
        {"UTF-16 without a mark", std::string("a\0b\0\n\0c\0", 8), kAutomaticCodePage},
        {"UTF-16 chosen", "abc\n", CodePageId::Utf16},
    };
    for (const auto& file : declined) {
        const std::string path = dir.write("file", file.bytes);
        EXPECT_FALSE(FilePieces::open(path, file.choice).has_value()) << file.name;
    }
    EXPECT_FALSE(FilePieces::open(dir.path(), kAutomaticCodePage).has_value()) << "a folder";
    EXPECT_FALSE(FilePieces::open(dir.file("missing"), kAutomaticCodePage).has_value());
    EXPECT_TRUE(FilePieces::open(dir.write("file", "abc\n"), kAutomaticCodePage).has_value());
}

// A NUL at the end of one thread's stretch of pieces ends the content: the next stretch, read on
// another thread and done long before, holds lines that are listed nowhere.
TEST(FileMatchesOnThreads, NoLineAfterTheContentsEndIsListed) {
    std::string bytes;
    while (bytes.size() < (2u << 20) - 200)
        bytes += "every line holds an e\n";
    bytes += "e";
    bytes += '\0';
    while (bytes.size() < (2u << 20) + (200u << 10))
        bytes += "after the end, e\n";
    ScratchDir dir;
    const std::string path = dir.write("file.txt", bytes);
    LineStore loaded;
    ASSERT_TRUE(loaded.load(path));
    const Search search{"e", {}};
    const std::int32_t all = std::numeric_limits<std::int32_t>::max();
    SearchOptions options;
    options.limit = all;
    std::vector<std::string> lines;
    for (const LineIndex i :
         runFilter(loaded, prepared(search, loaded.codePage()).query, options).lines)
        lines.emplace_back(loaded.line(i));
    for (int round = 0; round < 5; ++round) {
        for (const std::uint64_t pieceBytes : {std::uint64_t{4096}, FilePieces::kPieceBytes})
            EXPECT_EQ(listedInPieces(path, search, all, pieceBytes), lines)
                << "pieces of " << pieceBytes;
    }
}

// Pieces whose threads cannot start are read on this thread, to the same count and the same
// lines; a visit or a listing's callback that throws ends every thread and reaches the caller,
// and the program goes on.
TEST(FileMatchesOnThreads, ThreadsThatCannotStartOrAVisitThatThrows) {
    ScratchDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < (9u << 20); ++i)
        bytes += (i % 1000 == 0 ? "zebra " : "line ") + std::to_string(i) + "\n";
    const std::string path = dir.write("file.txt", bytes);
    const Search search{"zebra", {}};
    auto count = [&] {
        return countFileMatches(
            path, kAutomaticCodePage,
            [&](const CodePage& codePage) { return prepared(search, codePage); }, search.options);
    };
    const std::optional<std::uint64_t> all = count();
    ASSERT_TRUE(all.has_value());
    EXPECT_GT(*all, 0u);
    const std::int32_t every = std::numeric_limits<std::int32_t>::max();
    const std::optional<std::vector<std::string>> lines =
        listedInPieces(path, search, every, FilePieces::kPieceBytes);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->size(), *all);
    for (const int allowed : {0, 1, 3}) {
        const test::FailingThreadStarts starts(allowed);
        EXPECT_EQ(count(), all) << allowed << " threads allowed";
        EXPECT_EQ(listedInPieces(path, search, every, FilePieces::kPieceBytes), lines)
            << allowed << " threads allowed";
        EXPECT_GT(starts.failed(), 0) << allowed << " threads allowed";
    }
    const std::optional<FilePieces> pieces = FilePieces::open(path, kAutomaticCodePage);
    ASSERT_TRUE(pieces.has_value());
    EXPECT_THROW(pieces->visit([](std::size_t k, const LineStore&) {
        if (k == 3)
            throw std::runtime_error("a visit that throws");
    }),
                 std::runtime_error);
    SearchOptions options;
    options.limit = every;
    EXPECT_THROW(
        listFileMatches(
            path, kAutomaticCodePage,
            [&](const CodePage& codePage) { return prepared(search, codePage); }, options, false,
            [](std::span<const ListedLine>) -> bool {
                throw std::runtime_error("a callback that throws");
            }),
        std::runtime_error);
}

// A file cut short or written in place while its pieces are read gives no count, and a listing of
// it says which of the two happened; neither ends the program (the lost pages read as zeros). A
// log that only grew is counted and listed as it was opened, as a load reads it. Read on several
// threads, but not under ThreadSanitizer, whose own locks the guard's signal handler may find
// taken.
TEST(FilePieces, AFileChangedWhileItIsReadGivesNoCountUnlessItOnlyGrew) {
    ScratchDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < (6u << 20); ++i)
        bytes += "line " + std::to_string(i) + "\n";
    const auto writeIn = [](const std::string& path, const char* mode, const char* text) {
        FILE* file = std::fopen(path.c_str(), mode);
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
        // A time of its own, whatever the clock's tick.
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const struct {
        const char* name;
        std::function<void(const std::string& path, std::uint64_t size)> change;
        bool counted;
        FileListing listing;
    } changes[] = {
        {"cut short",
         [](const std::string& path, std::uint64_t size) {
             ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size / 3)), 0);
         },
         false, FileListing::CutShort},
        {"written in place",
         [&](const std::string& path, std::uint64_t) { writeIn(path, "r+", "changed"); }, false,
         FileListing::Changed},
        {"grown",
         [&](const std::string& path, std::uint64_t) { writeIn(path, "a", "a line more\n"); }, true,
         FileListing::Listed},
        {"written in place and grown",
         [&](const std::string& path, std::uint64_t) {
             writeIn(path, "r+", "changed");
             writeIn(path, "a", "a line more\n");
         },
         false, FileListing::Changed},
    };
    for (const auto& change : changes) {
        const std::string path = dir.write("file.txt", bytes);
        const std::optional<FilePieces> pieces = FilePieces::open(path, kAutomaticCodePage);
        ASSERT_TRUE(pieces.has_value()) << change.name;
        std::atomic<bool> changed{false};
        std::atomic<std::uint64_t> lineCount{0};
        const std::optional<std::size_t> used =
            pieces->visit([&](std::size_t, const LineStore& lines) {
                if (!changed.exchange(true))
                    change.change(path, bytes.size());
                for (LineIndex i = 0; i < lines.lineCount(); ++i)
                    (void)lines.line(i);
                lineCount += lines.lineCount();
            });
        EXPECT_EQ(used, change.counted ? std::optional(pieces->count()) : std::nullopt)
            << change.name;
        if (change.counted) {
            EXPECT_EQ(lineCount, std::count(bytes.begin(), bytes.end(), '\n')) << change.name;
        }
        // Changed as the first lines are handed out, every line is still read ("line" is in each).
        const std::string listed = dir.write("file.txt", bytes);
        std::uint64_t handedOut = 0;
        const Search search{"line", {.limit = std::numeric_limits<std::int32_t>::max()}};
        EXPECT_EQ(listFileMatches(
                      listed, kAutomaticCodePage,
                      [&](const CodePage& codePage) { return prepared(search, codePage); },
                      search.options, false,
                      [&](std::span<const ListedLine> lines) {
                          if (handedOut == 0)
                              change.change(listed, bytes.size());
                          handedOut += lines.size();
                          return true;
                      }),
                  change.listing)
            << change.name;
        // Untouched, the same file is counted.
        const std::string again = dir.write("file.txt", bytes);
        const std::optional<FilePieces> whole = FilePieces::open(again, kAutomaticCodePage);
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(whole->visit([](std::size_t, const LineStore&) {}), whole->count());
    }
}

}  // namespace
}  // namespace narrowby
