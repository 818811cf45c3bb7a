// narrowby-filter's command line: the options, KEYWORDS and the FILEs, read as grep reads its own.
//
// Options may come before, between and after the other words; "--" ends them. A word is an
// option when it starts with "--" or with "-" and an ASCII letter; one-letter options may share
// a word ("-ni", "-m5", "-nA2"), a value either joined or in the next word, and a long option's
// value may follow an "=". Any other word ("-", "-1", "-テスト") is KEYWORDS when it is the first
// and a FILE after that. Where grep's options mean the same here they are taken with grep's
// letters; -i and -F are taken and change nothing, since the search is always case-insensitive
// and literal. Every refusal is one line that names the option (and the value) the user wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/text/code_page.h"
#include "core/text/text_fold.h"

namespace narrowby::cli {

enum class ColorChoice { Auto, Always, Never };

// What is written for each file.
enum class Report {
    Lines,              // the listed lines, and the context around them
    Count,              // the number of matching lines (-c)
    FilesWithLines,     // the name of a file with a listed line (-l)
    FilesWithoutLines,  // the name of a file without one (-L)
    Quiet,              // nothing; the first listed line ends the run (-q)
};

// Whether each printed line starts with its file's name.
enum class FileNames { WhenSeveral, Always, Never };

struct Options {
    MatchMode mode = MatchMode::All;
    std::int32_t maxView = 500;
    CodePageChoice codePage = kAutomaticCodePage;
    bool decode = false;
    FoldOptions fold;
    bool romaji = false;
    ColorChoice color = ColorChoice::Auto;
    bool lineNumbers = false;
    // grep's rule: -A and -B win over -C whatever their order.
    std::optional<std::uint64_t> before;
    std::optional<std::uint64_t> after;
    std::optional<std::uint64_t> around;
    bool exclude = false;
    bool status = false;
    bool stats = false;
    // grep's rules: -q wins over everything, -l or -L (the later of them) over -c.
    bool quiet = false;
    std::optional<Report> listFiles;
    bool count = false;
    FileNames fileNames = FileNames::WhenSeveral;
    std::string keywords;
    std::vector<std::string> files;  // none: standard input, where it may be read

    Report report() const;
    bool namesShown() const;
};

struct ParsedArguments {
    enum class Action { Search, Help, Version, Usage, Refuse };
    Action action = Action::Usage;
    Options options;      // for Search
    std::string refusal;  // for Refuse: the one line, without the program's name
};

ParsedArguments parseArguments(int argc, const char* const* argv);

}  // namespace narrowby::cli
