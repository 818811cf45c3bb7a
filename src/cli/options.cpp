/*
 * Turns argv into ParsedArguments in one pass from left to right. Each option is looked up in a
 * table whose entry either sets a field at once or checks and stores a value, so a repeated option
 * overwrites its earlier value, and the first refusal ends the pass. What to run is decided only
 * after the last word. The report and the showing of names are worked out from the stored fields
 * when asked for.
 */
#include "cli/options.h"

#include <limits>
#include <string_view>

#include "settings/settings.h"

namespace narrowby::cli {

Report Options::report() const {
    if (quiet)
        return Report::Quiet;
    if (listFiles)
        return *listFiles;
    return count ? Report::Count : Report::Lines;
}

bool Options::namesShown() const {
    switch (fileNames) {
        case FileNames::Always:
            return true;
        case FileNames::Never:
            return false;
        // The answer depends on the files held at the time of the call. The "-" that run() puts
        // into an empty list counts as one file, so no name is shown for it.
        case FileNames::WhenSeveral:
            break;
    }
    return files.size() > 1;
}

namespace {

// The command line as far as it is read.
struct Reading {
    Options options;
    // Only noted while reading, so that a bad option later on the line is still refused, even
    // after --help or --version.
    bool help = false;
    bool version = false;
    std::vector<std::string> words;  // KEYWORDS, then the FILEs
};

using Flag = void (*)(Reading&);
// Stores a value; false when the option does not take it.
using Value = bool (*)(Options&, std::string_view);

std::optional<CodePageChoice> codePageChoice(std::string_view name) {
    if (name == "auto")
        return kAutomaticCodePage;
    if (const auto id = codePageFromName(name))
        return CodePageChoice(*id);
    return std::nullopt;
}

// A context width: decimal digits, as many as given; a width past the file's line count prints
// the whole file, so a huge one is held at the largest count.
std::optional<std::uint64_t> contextWidth(std::string_view text) {
    // The empty text needs its own test: it holds no wrong character and would otherwise pass as
    // 0. Signs and blanks are refused as non-digits.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t width = 0;
    for (const char digit : text) {
        const auto value = static_cast<std::uint64_t>(digit - '0');
        // Tests for overflow before multiplying. The largest count is 18446744073709551615: at
        // width 1844674407370955161 a digit 5 still fits and gives exactly that, while a 6 lowers
        // the quotient to 1844674407370955160 and the width is held. Once held, it stays so for
        // every further digit.
        width = width > (kLargest - value) / 10 ? kLargest : width * 10 + value;
    }
    return width;
}

bool storeWidth(std::optional<std::uint64_t>& into, std::string_view text) {
    // A refused text also clears an earlier width, which goes unseen because parseArguments drops
    // the options on a refusal.
    into = contextWidth(text);
    return into.has_value();
}

// The limit follows the settings file's number rule, as the window's limit does.
bool storeMax(Options& options, std::string_view text) {
    const auto limit = settings::parseNumber(text);
    if (limit)
        options.maxView = *limit;
    return limit.has_value();
}

bool storeCodePage(Options& options, std::string_view text) {
    const auto choice = codePageChoice(text);
    if (choice)
        options.codePage = *choice;
    return choice.has_value();
}

bool storeColor(Options& options, std::string_view text) {
    if (text == "auto")
        options.color = ColorChoice::Auto;
    else if (text == "always")
        options.color = ColorChoice::Always;
    else if (text == "never")
        options.color = ColorChoice::Never;
    else
        return false;
    return true;
}

// Exactly one of `flag` and `value` is set in an entry: readLong tests `flag` and otherwise calls
// `value` without looking, so an entry with neither would call a null pointer. ShortOption keeps
// the same rule for readShort.
struct LongOption {
    std::string_view name;  // without the leading "--"
    Flag flag;              // or
    Value value;
};

// The lambdas capture nothing, which lets them convert to plain function pointers and the table be
// constexpr.
constexpr LongOption kLongOptions[] = {
    {"or", [](Reading& r) { r.options.mode = MatchMode::Any; }, nullptr},
    {"exclude", [](Reading& r) { r.options.exclude = true; }, nullptr},
    {"max", nullptr, storeMax},
    {"codepage", nullptr, storeCodePage},
    {"fold-width", [](Reading& r) { r.options.fold.width = true; }, nullptr},
    {"fold-kana", [](Reading& r) { r.options.fold.kana = true; }, nullptr},
    {"romaji", [](Reading& r) { r.options.romaji = true; }, nullptr},
    {"color", nullptr, storeColor},
    {"decode", [](Reading& r) { r.options.decode = true; }, nullptr},
    {"line-number", [](Reading& r) { r.options.lineNumbers = true; }, nullptr},
    {"status", [](Reading& r) { r.options.status = true; }, nullptr},
    {"count", [](Reading& r) { r.options.count = true; }, nullptr},
    {"stats", [](Reading& r) { r.options.stats = true; }, nullptr},
    {"version", [](Reading& r) { r.version = true; }, nullptr},
    {"help", [](Reading& r) { r.help = true; }, nullptr},
};

struct ShortOption {
    char letter;
    Flag flag;  // or
    Value value;
};

// Letters must be unique: readShort looks through the whole table and keeps the last match.
constexpr ShortOption kShortOptions[] = {
    {'n', [](Reading& r) { r.options.lineNumbers = true; }, nullptr},
    {'c', [](Reading& r) { r.options.count = true; }, nullptr},
    {'m', nullptr, storeMax},
    {'A', nullptr, [](Options& o, std::string_view text) { return storeWidth(o.after, text); }},
    {'B', nullptr, [](Options& o, std::string_view text) { return storeWidth(o.before, text); }},
    {'C', nullptr, [](Options& o, std::string_view text) { return storeWidth(o.around, text); }},
    {'H', [](Reading& r) { r.options.fileNames = FileNames::Always; }, nullptr},
    {'h', [](Reading& r) { r.options.fileNames = FileNames::Never; }, nullptr},
    {'l', [](Reading& r) { r.options.listFiles = Report::FilesWithLines; }, nullptr},
    {'L', [](Reading& r) { r.options.listFiles = Report::FilesWithoutLines; }, nullptr},
    {'q', [](Reading& r) { r.options.quiet = true; }, nullptr},
    // Always so here: the search ignores letter case and takes keywords literally.
    {'i', [](Reading&) {}, nullptr},
    {'F', [](Reading&) {}, nullptr},
};

// Range comparisons do not depend on the locale and also hold for negative char values, as the
// bytes of a Japanese keyword are where char is signed.
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isOptionWord(std::string_view word) {
    // The size is tested first because a lone "-" has no second character; it stays a plain word
    // and can name standard input.
    return word.size() >= 2 && word[0] == '-' && (word[1] == '-' || isAsciiLetter(word[1]));
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

std::string invalidValue(std::string_view option, std::string_view value) {
    return "invalid value for " + std::string(option) + ": " + quoted(value);
}

std::string needsValue(std::string_view option) {
    return "option " + quoted(option) + " needs a value";
}

// Reads the option `word` (and, for its value, maybe the word after it, which `nextWord` gives
// and consumes); the refusal, or nothing when it was taken.
template <class NextWord>
std::optional<std::string> readLong(Reading& reading, std::string_view word, NextWord nextWord) {
    // Without "=" the name is the whole word. "--color=never" splits into "--color" and "never";
    // the name keeps its dashes for the messages, and the table lookup skips them.
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    for (const LongOption& option : kLongOptions) {
        if (name.substr(2) != option.name)
            continue;
        if (option.flag) {
            if (equals != std::string_view::npos)
                return "option " + quoted(name) + " takes no value";
            option.flag(reading);
            return std::nullopt;
        }
        // nextWord consumes a word, so it is called only without "=". "--color=" therefore gives
        // an empty value, which is refused, and "--color --or" takes "--or" as the value and
        // refuses that.
        const std::optional<std::string_view> value =
            equals != std::string_view::npos ? word.substr(equals + 1) : nextWord();
        if (!value)
            return needsValue(name);
        if (!option.value(reading.options, *value))
            return invalidValue(name, *value);
        return std::nullopt;
    }
    return "unknown option " + quoted(name);
}

// Reads the letters of one word in turn until one takes a value. In "-nA2", n is set as a flag and
// A takes the remaining "2"; in "-nA" the value is the next word. In "-An" the n is A's value and
// is refused, not read as a flag.
template <class NextWord>
std::optional<std::string> readShort(Reading& reading, std::string_view word, NextWord nextWord) {
    for (std::size_t at = 1; at < word.size(); ++at) {
        const std::string option = {'-', word[at]};
        const ShortOption* found = nullptr;
        for (const ShortOption& candidate : kShortOptions) {
            if (candidate.letter == word[at])
                found = &candidate;
        }
        if (found == nullptr) {
            if (word.size() == 2)
                return "unknown option " + quoted(option);
            // Most likely a keyword such as an excluded "-word" that was meant as one.
            return "unknown option " + quoted(option) + " in " + quoted(word) +
                   " (a keyword that starts with '-' goes after '--')";
        }
        if (found->flag) {
            found->flag(reading);
            continue;
        }
        const std::optional<std::string_view> value =
            at + 1 < word.size() ? word.substr(at + 1) : nextWord();
        if (!value)
            return needsValue(option);
        if (!found->value(reading.options, *value))
            return invalidValue(option, *value);
        // The value used up the rest of the word, so no letters are left to read.
        break;
    }
    return std::nullopt;
}

}  // namespace

ParsedArguments parseArguments(int argc, const char* const* argv) {
    Reading reading;
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // Advances the loop's own index, so that a word taken as a value is not read again as an
        // option or a file. At the end of argv it leaves the index alone and gives nothing.
        auto nextWord = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string_view(argv[++i]);
        };
        std::optional<std::string> refusal;
        // The order of the tests matters. With the options ended, even a second "--" is a plain
        // word; before that, "--" counts as an option word and must be caught ahead of readLong,
        // which would refuse it as unknown.
        if (optionsEnded || !isOptionWord(word))
            reading.words.emplace_back(word);
        else if (word == "--")
            optionsEnded = true;
        else if (word[1] == '-')
            refusal = readLong(reading, word, nextWord);
        else
            refusal = readShort(reading, word, nextWord);
        // The options read so far are left behind in `reading`; the caller gets only the refusal.
        if (refusal) {
            parsed.action = ParsedArguments::Action::Refuse;
            parsed.refusal = std::move(*refusal);
            return parsed;
        }
    }
    // Help goes before version, and both before a search, whatever words were given. With none of
    // the three, the action keeps its default, Usage.
    if (reading.help) {
        parsed.action = ParsedArguments::Action::Help;
    } else if (reading.version) {
        parsed.action = ParsedArguments::Action::Version;
    } else if (!reading.words.empty()) {
        // KEYWORDS alone: the caller reads standard input, where it is a pipe or a file.
        parsed.action = ParsedArguments::Action::Search;
        parsed.options = std::move(reading.options);
        parsed.options.keywords = std::move(reading.words.front());
        // The first word has already been moved into the keywords, so the files start at the
        // second. With KEYWORDS alone the range is empty, and the empty list is what run() tests
        // for.
        parsed.options.files.assign(std::make_move_iterator(reading.words.begin() + 1),
                                    std::make_move_iterator(reading.words.end()));
    }
    return parsed;
}

}  // namespace narrowby::cli
