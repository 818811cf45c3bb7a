// narrowby-filter: the window's load and keyword filter, for scripts and measurements.
//
//   narrowby-filter [--or] [--exclude] [--max N] [--codepage auto|cp932|utf-8|euc-jp|utf-16|none]
//                   [--fold-width] [--fold-kana] [--romaji] [--color auto|always|never] [--decode]
//                   [-n|--line-number] [-A N] [-B N] [-C N] [--status] [--count]
//                   [--stats] KEYWORDS FILE
//   narrowby-filter --version | --help
//
// Prints every listed line exactly as stored (a UTF-16 file is stored as UTF-8), or with
// --decode converted from the file's code page to UTF-8, each followed by LF; the status line is
// UTF-8 either way. With colour (always, or auto when stdout is a terminal) each match span of a
// listed line is wrapped in an SGR colour and a reset; removing those sequences gives the line as
// it would be printed without them. Line numbers and context lines are printed as GNU grep prints
// them ("12:" before a listed line, "12-" before a context line, "--" between groups that do not
// touch); the limit counts listed lines only. --count prints only how many lines match, every one
// of them, as grep -c does. Exit status: 0 with or without hits, 2 for bad usage, a bad limit or
// a file that cannot be loaded. With --romaji and no romaji dictionary, a message on stderr and
// the search as without the option. The dictionary is read from NARROWBY_ROMAJI_DICTIONARY when
// that is set (tests point it at a missing file), else from the system's. Readings belong to the
// ordinary keywords only: an excluded keyword is looked for as typed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/context_lines.h"
#include "core/filter/keyword_filter.h"
#include "core/filter/match_spans.h"
#include "core/report/status_line.h"
#include "core/romaji/romaji_dictionary.h"
#include "core/store/line_store.h"
#include "core/text/text_codec.h"
#include "settings/settings.h"

namespace {

constexpr const char* kUsage =
    "usage: narrowby-filter [--or] [--exclude] [--max N]\n"
    "                       [--codepage auto|cp932|utf-8|euc-jp|utf-16|none]\n"
    "                       [--fold-width] [--fold-kana] [--romaji] [--color auto|always|never]\n"
    "                       [--decode] [-n|--line-number] [-A N] [-B N] [-C N] [--status]\n"
    "                       [--count] [--stats] KEYWORDS FILE\n"
    "       narrowby-filter --version\n"
    "       narrowby-filter --help\n";

// What --help prints after the usage: each option with what it does.
constexpr const char* kOptionHelp =
    "\n"
    "Prints the lines of FILE that hold every keyword of KEYWORDS (words split at blanks),\n"
    "compared without letter case, in file order.\n"
    "\n"
    "  --or              list lines that hold any keyword instead of all of them\n"
    "  --exclude         a keyword -WORD (or －WORD) leaves out the lines holding WORD\n"
    "  --max N           list at most N lines (default 500; context lines not counted)\n"
    "  --codepage NAME   the file's code page (default auto: detected)\n"
    "  --fold-width      match full-width Latin letters and digits with ASCII and\n"
    "                    half-width katakana with full-width ones\n"
    "  --fold-kana       match hiragana with katakana\n"
    "  --romaji          match keywords typed in romaji with their Japanese readings\n"
    "                    (kana, kanji and full-width letters)\n"
    "  --color WHEN      paint each match (default auto: when stdout is a terminal)\n"
    "  --decode          convert the printed lines from the file's code page to UTF-8\n"
    "  -n, --line-number print each line's number before it, with \":\" after a listed\n"
    "                    line and \"-\" after a context line\n"
    "  -A N              also print N lines after each listed line\n"
    "  -B N              also print N lines before each listed line\n"
    "  -C N              also print N lines before and after each listed line; groups\n"
    "                    that do not touch are separated by a \"--\" line\n"
    "  --status          print the window's status line after the lines\n"
    "  --count           print only the number of matching lines, all of them\n"
    "                    whatever --max says, as grep -c does\n"
    "  --stats           print load and filter times on stderr, then the number of\n"
    "                    matching lines and each keyword's own number of lines\n"
    "  --version         print the version and exit\n"
    "  --help            print this help and exit\n"
    "\n"
    "Exit status: 0 with or without hits, 2 for bad usage, a bad limit or a file that\n"
    "cannot be loaded.\n";

enum class ColorChoice { Auto, Always, Never };

// Term i is painted in colour i mod 6; the first term is always bold red, as grep paints.
constexpr const char* kTermColors[] = {"\x1b[1;31m", "\x1b[1;32m", "\x1b[1;34m",
                                       "\x1b[1;35m", "\x1b[1;36m", "\x1b[1;33m"};
constexpr std::string_view kColorReset = "\x1b[m";

struct Options {
    narrowby::MatchMode mode = narrowby::MatchMode::All;
    std::string maxText = "500";
    narrowby::CodePageChoice codePage = narrowby::kAutomaticCodePage;
    bool decode = false;
    narrowby::FoldOptions fold;
    bool romaji = false;
    ColorChoice color = ColorChoice::Auto;
    bool lineNumbers = false;
    // grep's rule: -A and -B win over -C whatever their order.
    std::optional<std::uint64_t> before;
    std::optional<std::uint64_t> after;
    std::optional<std::uint64_t> around;
    bool exclude = false;
    bool status = false;
    bool count = false;
    bool stats = false;
    bool version = false;
    bool help = false;
    std::vector<std::string> positional;
};

std::optional<narrowby::CodePageChoice> codePageChoice(std::string_view name) {
    if (name == "auto")
        return narrowby::kAutomaticCodePage;
    if (const auto id = narrowby::codePageFromName(name))
        return narrowby::CodePageChoice(*id);
    return std::nullopt;
}

std::optional<ColorChoice> colorChoice(std::string_view name) {
    if (name == "auto")
        return ColorChoice::Auto;
    if (name == "always")
        return ColorChoice::Always;
    if (name == "never")
        return ColorChoice::Never;
    return std::nullopt;
}

// A context width: decimal digits, as many as given; a width past the file's line count prints
// the whole file, so a huge one is held at the largest count.
std::optional<std::uint64_t> contextWidth(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t width = 0;
    for (const char digit : text) {
        const auto value = static_cast<std::uint64_t>(digit - '0');
        width = width > (kLargest - value) / 10 ? kLargest : width * 10 + value;
    }
    return width;
}

// The one-letter options that take a width, written "-A N" or "-AN"; anything else that starts
// with a single "-" is a keyword or a file, as it always was.
std::optional<std::uint64_t>* widthOption(Options& options, std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-')
        return nullptr;
    switch (arg[1]) {
        case 'A':
            return &options.after;
        case 'B':
            return &options.before;
        case 'C':
            return &options.around;
        default:
            return nullptr;
    }
}

std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::optional<std::uint64_t>* width = optionsEnded ? nullptr : widthOption(options, arg);
        if (width) {
            if (arg.size() == 2 && !hasValue)
                return std::nullopt;
            *width = contextWidth(arg.size() == 2 ? std::string_view(argv[++i]) : arg.substr(2));
            if (!*width)
                return std::nullopt;
        } else if (!optionsEnded && (arg == "-n" || arg == "--line-number")) {
            options.lineNumbers = true;
        } else if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            options.positional.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--or") {
            options.mode = narrowby::MatchMode::Any;
        } else if (arg == "--decode") {
            options.decode = true;
        } else if (arg == "--status") {
            options.status = true;
        } else if (arg == "--exclude") {
            options.exclude = true;
        } else if (arg == "--count") {
            options.count = true;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--fold-width") {
            options.fold.width = true;
        } else if (arg == "--fold-kana") {
            options.fold.kana = true;
        } else if (arg == "--romaji") {
            options.romaji = true;
        } else if ((arg == "--color" && hasValue) || arg.substr(0, 8) == "--color=") {
            const auto choice = colorChoice(arg == "--color" ? argv[++i] : arg.substr(8));
            if (!choice)
                return std::nullopt;
            options.color = *choice;
        } else if (arg == "--max" && hasValue) {
            options.maxText = argv[++i];
        } else if (arg == "--codepage" && hasValue) {
            const auto choice = codePageChoice(argv[++i]);
            if (!choice)
                return std::nullopt;
            options.codePage = *choice;
        } else {
            return std::nullopt;
        }
    }
    if (!options.version && !options.help && options.positional.size() != 2)
        return std::nullopt;
    return options;
}

narrowby::cli::ContextWidth contextOf(const Options& options) {
    narrowby::cli::ContextWidth width;
    width.before = options.before.value_or(options.around.value_or(0));
    width.after = options.after.value_or(options.around.value_or(0));
    width.separated = options.before || options.after || options.around;
    return width;
}

// After the times of --stats: the number of every matching line, then one line per keyword
// with the number of lines holding it, the keyword as searched (lower-cased, folded) in UTF-8.
void printTermCounts(const narrowby::LineStore& store, const narrowby::Query& query,
                     const Options& options, const narrowby::TermReadings& readings) {
    const narrowby::MatchCounts counts =
        narrowby::countMatches(store, query, {.mode = options.mode, .folds = options.fold},
                               narrowby::CountScope::EachTerm, {.readings = readings});
    std::fprintf(stderr, "matched=%llu\n", static_cast<unsigned long long>(counts.lines));
    for (std::size_t i = 0; i < query.terms.size(); ++i) {
        const std::string term = narrowby::decodeToUtf8(query.terms[i], store.codePage().id());
        std::fprintf(stderr, "term_lines=%llu term=%s\n",
                     static_cast<unsigned long long>(counts.perTerm[i]), term.c_str());
    }
}

// The readings of the query's ordinary terms with --romaji; none without it, or without a
// dictionary (which stderr is told).
narrowby::TermReadings readingsOf(const Options& options, const narrowby::Query& query,
                                  const narrowby::CodePage& codePage) {
    if (!options.romaji)
        return {};
    const char* chosen = std::getenv("NARROWBY_ROMAJI_DICTIONARY");
    const auto dictionary = narrowby::RomajiDictionary::open(
        chosen != nullptr ? chosen : narrowby::kRomajiDictionaryPath);
    if (!dictionary) {
        std::fputs("ローマ字辞書が見つかりません\n", stderr);
        return {};
    }
    return dictionary->readings(query.terms, codePage, options.fold);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(kUsage, stdout);
        std::fputs(kOptionHelp, stdout);
        return 0;
    }
    if (options->version) {
        std::puts("narrowby-filter v1.00.01");
        return 0;
    }
    const auto maxView = narrowby::settings::parseNumber(options->maxText);
    if (!maxView) {
        std::fputs("MAXVIEWが不正\n", stderr);
        return 2;
    }
    const std::string& keywords = options->positional[0];
    const std::string& path = options->positional[1];

    narrowby::LineStore store;
    const auto loadStart = std::chrono::steady_clock::now();
    const narrowby::LoadResult loaded = store.load(path, options->codePage);
    const double loadMs = millisecondsSince(loadStart);
    if (!loaded) {
        std::fprintf(stderr, "narrowby-filter: cannot load %s\n", loaded.message.c_str());
        return 2;
    }

    const narrowby::Query query = narrowby::queryFromTypedText(
        keywords, store.codePage(), {.folds = options->fold, .exclusions = options->exclude});
    const narrowby::TermReadings readings = readingsOf(*options, query, store.codePage());
    if (options->count) {
        const narrowby::MatchCounts counts =
            narrowby::countMatches(store, query, {.mode = options->mode, .folds = options->fold},
                                   narrowby::CountScope::Lines, {.readings = readings});
        std::printf("%llu\n", static_cast<unsigned long long>(counts.lines));
        return 0;
    }
    const auto filterStart = std::chrono::steady_clock::now();
    const narrowby::FilterResult result = narrowby::runFilter(
        store, query, {.mode = options->mode, .folds = options->fold, .limit = *maxView},
        {.readings = readings});
    const double filterMs = millisecondsSince(filterStart);

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    const bool color = options->color == ColorChoice::Always ||
                       (options->color == ColorChoice::Auto && ::isatty(STDOUT_FILENO) == 1);
    narrowby::MatchSpanFinder spanFinder(result.terms, store.codePage(), options->fold,
                                         result.readingSets);
    std::vector<narrowby::MatchSpan> spans;
    std::string decoded;
    // Spans never cut a character, so each piece decodes on its own.
    auto write = [&](std::string_view piece) {
        if (options->decode) {
            decoded = narrowby::decodeToUtf8(piece, store.codePage().id());
            piece = decoded;
        }
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    };
    narrowby::cli::ContextWalk walk(result.lines, store.lineCount(), contextOf(*options));
    while (const auto printed = walk.next()) {
        if (printed->separatorBefore)
            std::fputs("--\n", stdout);
        if (options->lineNumbers) {
            std::fprintf(stdout, "%llu%c", static_cast<unsigned long long>(printed->index + 1),
                         printed->listed ? ':' : '-');
        }
        const std::string_view line = store.line(printed->index);
        spans.clear();
        if (color && printed->listed)
            spanFinder.find(line, spans);
        std::size_t written = 0;
        for (const narrowby::MatchSpan& span : spans) {
            const std::string_view colour = kTermColors[span.term % std::size(kTermColors)];
            write(line.substr(written, span.begin - written));
            std::fwrite(colour.data(), 1, colour.size(), stdout);
            write(line.substr(span.begin, span.end - span.begin));
            std::fwrite(kColorReset.data(), 1, kColorReset.size(), stdout);
            written = span.end;
        }
        write(line.substr(written));
        std::fputc('\n', stdout);
    }
    if (options->status) {
        std::optional<std::uint64_t> current;
        if (!result.lines.empty())
            current = 0;
        const std::string status =
            narrowby::composeStatusLine(current, result.lines.size(), store.lineCount(), *maxView);
        std::fwrite(status.data(), 1, status.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    if (options->stats) {
        std::fprintf(stderr, "load_ms=%.3f filter_ms=%.3f lines=%llu listed=%zu\n", loadMs,
                     filterMs, static_cast<unsigned long long>(store.lineCount()),
                     result.lines.size());
        printTermCounts(store, query, *options, readings);
    }
    return 0;
}
