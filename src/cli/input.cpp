#include "cli/input.h"

namespace narrowby::cli {

LoadResult readInput(const std::string& name, CodePageChoice choice, LineStore& store) {
    if (name == kStandardInputName)
        return {LoadFailure::NotRegular, name + ": reading standard input is not supported"};
    return store.load(name, choice);
}

}  // namespace narrowby::cli
