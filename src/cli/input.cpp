/*
 * Keeps standard input, named "-", apart from the core's file functions: counting and listing in
 * pieces decline it, which leaves readInput, loading it from its descriptor, as the one way to its
 * lines.
 */
#include "cli/input.h"

#include <sys/stat.h>
#include <unistd.h>

namespace narrowby::cli {

std::string shownName(const std::string& name) {
    return name == kStandardInputName ? "(standard input)" : name;
}

// When fstat fails, as on a closed descriptor, the answer is false, and run() prints the usage
// instead of searching.
bool standardInputReadable() {
    struct stat info {};
    return ::fstat(STDIN_FILENO, &info) == 0 &&
           (S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode) || S_ISSOCK(info.st_mode));
}

std::optional<std::uint64_t> countInput(const std::string& name, CodePageChoice choice,
                                        const Prepare& prepare, const SearchOptions& options) {
    if (name == kStandardInputName)
        return std::nullopt;
    return countFileMatches(name, choice, prepare, options);
}

FileListing listInput(const std::string& name, CodePageChoice choice, const Prepare& prepare,
                      const SearchOptions& options, bool numbered, const ListedLines& lines) {
    if (name == kStandardInputName)
        return FileListing::NotRead;
    return listFileMatches(name, choice, prepare, options, numbered, lines);
}

LoadResult readInput(const std::string& name, const LoadOptions& options, LineStore& store) {
    // A descriptor carries no name, so the shown one is handed over with it.
    if (name == kStandardInputName)
        return store.loadStream(STDIN_FILENO, shownName(name), options);
    return store.load(name, options);
}

}  // namespace narrowby::cli
