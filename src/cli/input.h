// Reading one of narrowby-filter's inputs into a line store: a file by its name (plain, or
// compressed with gzip, xz, zstd or bzip2), or standard input named "-" (a pipe or a file, also
// compressed).
//
// This is the one place that turns an input's name into lines. The result's message starts with
// the input's name as it is shown ("NAME: reason", "(standard input): reason"), as the core's
// load messages do, and the store is changed only on success.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/filter/file_matches.h"
#include "core/store/line_store.h"

namespace narrowby::cli {

inline constexpr const char* kStandardInputName = "-";

// The name an input is shown by, in printed lines and messages: grep's for standard input.
std::string shownName(const std::string& name);

// Whether standard input is a pipe or a file to read (not a terminal or a device), as when no
// FILE is named.
bool standardInputReadable();

// The count of an input's lines that the query `prepare` makes lists (countFileMatches), where
// the input can be counted without loading it; nullopt where it must be loaded (standard input,
// a compressed or UTF-16 file, one that cannot be read or changed while it was).
std::optional<std::uint64_t> countInput(const std::string& name, CodePageChoice choice,
                                        const Prepare& prepare, const SearchOptions& options);

// The lines of an input that the query lists, handed out as they are read (listFileMatches);
// NotRead where the input must be loaded (standard input, a compressed or UTF-16 file, one that
// cannot be read).
FileListing listInput(const std::string& name, CodePageChoice choice, const Prepare& prepare,
                      const SearchOptions& options, bool numbered, const ListedLines& lines);

LoadResult readInput(const std::string& name, const LoadOptions& options, LineStore& store);

}  // namespace narrowby::cli
