// Reading one of narrowby-filter's inputs into a line store: a file by its name, or standard
// input named "-".
//
// This is the one place that turns an input's name into lines, so that other kinds of input
// come in here. Standard input is not read: "-" fails as an input that cannot be read. The
// result's message starts with the name as given, as the core's load messages do ("NAME:
// reason"), and the store is changed only on success.
#pragma once

#include <string>

#include "core/store/line_store.h"
#include "core/text/code_page.h"

namespace narrowby::cli {

inline constexpr const char* kStandardInputName = "-";

LoadResult readInput(const std::string& name, CodePageChoice choice, LineStore& store);

}  // namespace narrowby::cli
