// narrowby-filter: the window's load and keyword filter, for scripts and measurements.
//
//   narrowby-filter [--or] [--max N] [--codepage auto|cp932|utf-8|euc-jp|utf-16|none]
//                   [--fold-width] [--fold-kana] [--romaji] [--color auto|always|never]
//                   [--decode] [--status] [--stats] KEYWORDS FILE
//   narrowby-filter --version | --help
//
// Prints every listed line exactly as stored (a UTF-16 file is stored as UTF-8), or with
// --decode converted from the file's code page to UTF-8, each followed by LF; the status line is
// UTF-8 either way. With colour (always, or auto when stdout is a terminal) each match span is
// wrapped in an SGR colour and a reset; removing those sequences gives the line as it would be
// printed without them. Exit status: 0 with or without hits, 2 for bad usage, a bad limit or a
// file that cannot be loaded. With --romaji and no romaji dictionary, a message on stderr and the
// search as without the option. The dictionary is read from NARROWBY_ROMAJI_DICTIONARY when that
// is set (tests point it at a missing file), else from the system's.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/keyword_filter.h"
#include "core/line_store.h"
#include "core/match_spans.h"
#include "core/romaji_dictionary.h"
#include "core/status_line.h"
#include "core/text_codec.h"
#include "settings/settings.h"

namespace {

constexpr const char* kUsage =
    "usage: narrowby-filter [--or] [--max N] [--codepage auto|cp932|utf-8|euc-jp|utf-16|none]\n"
    "                       [--fold-width] [--fold-kana] [--romaji] [--color auto|always|never]\n"
    "                       [--decode] [--status] [--stats] KEYWORDS FILE\n"
    "       narrowby-filter --version\n"
    "       narrowby-filter --help\n";

// What --help prints after the usage: each option with what it does.
constexpr const char* kOptionHelp =
    "\n"
    "Prints the lines of FILE that hold every keyword of KEYWORDS (words split at blanks),\n"
    "compared without letter case, in file order.\n"
    "\n"
    "  --or              list lines that hold any keyword instead of all of them\n"
    "  --max N           list at most N lines (default 500)\n"
    "  --codepage NAME   the file's code page (default auto: detected)\n"
    "  --fold-width      match full-width Latin letters and digits with ASCII and\n"
    "                    half-width katakana with full-width ones\n"
    "  --fold-kana       match hiragana with katakana\n"
    "  --romaji          match keywords typed in romaji with their Japanese readings\n"
    "                    (kana, kanji and full-width letters)\n"
    "  --color WHEN      paint each match (default auto: when stdout is a terminal)\n"
    "  --decode          convert the printed lines from the file's code page to UTF-8\n"
    "  --status          print the window's status line after the lines\n"
    "  --stats           print load and filter times on stderr\n"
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
    bool status = false;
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

std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            options.positional.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--or") {
            options.mode = narrowby::MatchMode::Any;
        } else if (arg == "--decode") {
            options.decode = true;
        } else if (arg == "--status") {
            options.status = true;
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

    std::unique_ptr<narrowby::RomajiDictionary> dictionary;
    if (options->romaji) {
        const char* chosen = std::getenv("NARROWBY_ROMAJI_DICTIONARY");
        dictionary = narrowby::RomajiDictionary::open(
            chosen != nullptr ? chosen : narrowby::kRomajiDictionaryPath);
        if (!dictionary)
            std::fputs("ローマ字辞書が見つかりません\n", stderr);
    }

    const auto filterStart = std::chrono::steady_clock::now();
    std::vector<std::string> terms =
        narrowby::termsFromTypedText(keywords, store.codePage(), options->fold);
    narrowby::TermReadings readings;
    if (dictionary)
        readings = dictionary->readings(terms, store.codePage(), options->fold);
    const narrowby::FilterResult result =
        narrowby::runFilter(store, std::move(terms), options->mode, *maxView, options->fold,
                            nullptr, std::move(readings));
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
    for (const narrowby::LineIndex index : result.lines) {
        const std::string_view line = store.line(index);
        if (color)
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
    }
    return 0;
}
