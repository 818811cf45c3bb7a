// narrowby-filter: the window's load and keyword filter, for scripts and measurements, with
// grep's exit status and the grep options that mean here what they mean there.
//
//   narrowby-filter [OPTIONS] KEYWORDS [FILE...]
//   narrowby-filter --version | --help
//
// The command line is read by options.h, each FILE searched and written by file_search.h. Exit
// status, as grep's: 0 when a line was listed (or, with --count, counted) in some file, 1 when
// none was, 2 for bad usage or when a file could not be searched, whatever the other files
// gave; except that with -q a listed line means 0 even after a file that failed, since -q
// stops there. Colour goes on by --color (auto: when stdout is a terminal). With --romaji and
// no romaji dictionary, a message on stderr once and the search as without the option. The
// dictionary is read from NARROWBY_ROMAJI_DICTIONARY when that is set (tests point it at a
// missing file), else from the system's. Readings belong to the ordinary keywords only: an
// excluded keyword is looked for as typed.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "cli/failure.h"
#include "cli/file_search.h"
#include "cli/input.h"
#include "cli/options.h"
#include "core/romaji/romaji_dictionary.h"

namespace {

using narrowby::cli::Options;
using narrowby::cli::ParsedArguments;

constexpr const char* kUsage =
    "usage: narrowby-filter [--or] [--exclude] [-m N|--max N]\n"
    "                       [--codepage auto|cp932|utf-8|euc-jp|utf-16|none]\n"
    "                       [--fold-width] [--fold-kana] [--romaji] [--color auto|always|never]\n"
    "                       [--decode] [-n|--line-number] [-A N] [-B N] [-C N] [-H|-h]\n"
    "                       [--status] [-c|--count] [-l|-L] [-q] [--stats] [-i] [-F]\n"
    "                       KEYWORDS [FILE...]\n"
    "       narrowby-filter --version\n"
    "       narrowby-filter --help\n";

// What --help prints after the usage: each option with what it does.
constexpr const char* kOptionHelp =
    "\n"
    "Prints the lines of each FILE that hold every keyword of KEYWORDS (words split at\n"
    "blanks), compared without letter case, in file order. Each FILE is searched on its own;\n"
    "with more than one, each line starts with the file's name. FILE \"-\", or no FILE when\n"
    "standard input is a pipe or a file, reads standard input; a file compressed by gzip,\n"
    "xz, zstd or bzip2 is read as the text it holds.\n"
    "\n"
    "  --or              list lines that hold any keyword instead of all of them\n"
    "  --exclude         a keyword -WORD (or －WORD) leaves out the lines holding WORD\n"
    "  -m N, --max N     list at most N lines of each file (default 500; context lines\n"
    "                    not counted)\n"
    "  --codepage NAME   the files' code page (default auto: detected in each file)\n"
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
    "  -H                print the file's name before each line, also for one file\n"
    "  -h                print no file names, also for several files\n"
    "  --status          print the window's status line after each file's lines\n"
    "  -c, --count       print only the number of matching lines of each file, all of\n"
    "                    them whatever --max says\n"
    "  -l                print only the names of the files with a listed line\n"
    "  -L                print only the names of the files without one\n"
    "  -q                print nothing; stop at the first listed line\n"
    "  --stats           print load and filter times on stderr, then the number of\n"
    "                    matching lines and each keyword's own number of lines\n"
    "  -i, -F            taken as grep takes them, and change nothing: the search always\n"
    "                    ignores letter case and takes keywords literally\n"
    "  --version         print the version and exit\n"
    "  --help            print this help and exit\n"
    "  --                end the options: a keyword that starts with \"-\" goes after it\n"
    "\n"
    "Exit status: 0 when a line was listed (or counted), 1 when none was, 2 for bad usage\n"
    "or a file that cannot be read (with -q a listed line still gives 0).\n";

// The dictionary for --romaji, or null without the option or without a dictionary (which stderr
// is told, once for all files).
std::unique_ptr<narrowby::RomajiDictionary> romajiDictionary(const Options& options) {
    if (!options.romaji)
        return nullptr;
    const char* chosen = std::getenv("NARROWBY_ROMAJI_DICTIONARY");
    auto dictionary = narrowby::RomajiDictionary::open(
        chosen != nullptr ? chosen : narrowby::kRomajiDictionaryPath);
    if (!dictionary)
        std::fputs("ローマ字辞書が見つかりません\n", stderr);
    return dictionary;
}

bool colorWanted(const Options& options) {
    using narrowby::cli::ColorChoice;
    return options.color == ColorChoice::Always ||
           (options.color == ColorChoice::Auto && ::isatty(STDOUT_FILENO) == 1);
}

int search(const Options& options) {
    using narrowby::cli::SearchOutcome;
    const auto dictionary = romajiDictionary(options);
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    narrowby::cli::FileSearch fileSearch(options, dictionary.get(), colorWanted(options));
    const bool quiet = options.report() == narrowby::cli::Report::Quiet;
    bool listed = false;
    bool failed = false;
    for (const std::string& name : options.files) {
        const SearchOutcome outcome = fileSearch.search(name);
        listed = listed || outcome == SearchOutcome::Listed;
        failed = failed || outcome == SearchOutcome::Failed;
        if (quiet && listed)
            return 0;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = fileSearch.writeError() != 0 ? fileSearch.writeError() : errno;
        narrowby::cli::reportFailure(std::string("write error") +
                                     (error != 0 ? std::string(": ") + std::strerror(error) : ""));
        return 2;
    }
    if (failed)
        return 2;
    return listed ? 0 : 1;
}

int run(int argc, char** argv) {
    ParsedArguments parsed = narrowby::cli::parseArguments(argc, argv);
    // Without a FILE, standard input is read when it is a pipe or a file.
    if (parsed.action == ParsedArguments::Action::Search && parsed.options.files.empty()) {
        if (narrowby::cli::standardInputReadable())
            parsed.options.files = {narrowby::cli::kStandardInputName};
        else
            parsed.action = ParsedArguments::Action::Usage;
    }
    switch (parsed.action) {
        case ParsedArguments::Action::Usage:
            std::fputs(kUsage, stderr);
            return 2;
        case ParsedArguments::Action::Refuse:
            narrowby::cli::reportFailure(parsed.refusal);
            return 2;
        case ParsedArguments::Action::Help:
            std::fputs(kUsage, stdout);
            std::fputs(kOptionHelp, stdout);
            return 0;
        case ParsedArguments::Action::Version:
            std::puts("narrowby-filter v1.00.01");
            return 0;
        case ParsedArguments::Action::Search:
            break;
    }
    return search(parsed.options);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        narrowby::cli::reportFailure(narrowby::cli::describeException(std::current_exception()));
        return 2;
    }
}
