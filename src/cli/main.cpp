// narrowby-filter: the window's load and keyword filter, for scripts and measurements.
//
//   narrowby-filter [--or] [--max N] [--codepage auto|cp932|utf-8|euc-jp|utf-16|none]
//                   [--decode] [--status] [--stats] KEYWORDS FILE
//
// Prints every listed line exactly as stored (a UTF-16 file is stored as UTF-8), or with
// --decode converted from the file's code page to UTF-8, each followed by LF; the status line is
// UTF-8 either way. Exit status: 0 with or without hits, 2 for bad usage, a bad limit or a file
// that cannot be loaded.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/keyword_filter.h"
#include "core/line_store.h"
#include "core/status_line.h"
#include "core/text_codec.h"
#include "settings/settings.h"

namespace {

constexpr const char* kUsage =
    "usage: narrowby-filter [--or] [--max N] [--codepage auto|cp932|utf-8|euc-jp|utf-16|none]\n"
    "                       [--decode] [--status] [--stats] KEYWORDS FILE\n"
    "       narrowby-filter --version\n";

struct Options {
    narrowby::MatchMode mode = narrowby::MatchMode::All;
    std::string maxText = "500";
    narrowby::CodePageChoice codePage = narrowby::kAutomaticCodePage;
    bool decode = false;
    bool status = false;
    bool stats = false;
    bool version = false;
    std::vector<std::string> positional;
};

std::optional<narrowby::CodePageChoice> codePageChoice(std::string_view name) {
    if (name == "auto")
        return narrowby::kAutomaticCodePage;
    if (const auto id = narrowby::codePageFromName(name))
        return narrowby::CodePageChoice(*id);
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
    if (!options.version && options.positional.size() != 2)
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

    const auto filterStart = std::chrono::steady_clock::now();
    const narrowby::FilterResult result = narrowby::runFilter(
        store, narrowby::termsFromTypedText(keywords, store.codePage()), options->mode, *maxView);
    const double filterMs = millisecondsSince(filterStart);

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    std::string decoded;
    for (const narrowby::LineIndex index : result.lines) {
        std::string_view line = store.line(index);
        if (options->decode) {
            decoded = narrowby::decodeToUtf8(line, store.codePage().id());
            line = decoded;
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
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
