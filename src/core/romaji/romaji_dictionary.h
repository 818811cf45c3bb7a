// The romaji dictionary: what a word typed in romaji reads as in Japanese.
//
// Wraps the system's migemo library and its UTF-8 dictionary. Opening reads the dictionary
// (a few megabytes, a fraction of a second), so a caller opens it once and keeps it; an object
// answers from any thread, one query at a time. Nothing here is global: the dictionary's path
// is the caller's choice, and a missing or unreadable file gives no object.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/text/code_page.h"
#include "core/text/text_fold.h"

struct _migemo;

namespace narrowby {

// Where Debian's cmigemo-common package puts the UTF-8 dictionary.
inline constexpr const char* kRomajiDictionaryPath = "/usr/share/cmigemo/utf-8/migemo-dict";

class RomajiDictionary {
  public:
    // Whether `path` is a file open() can read (a quick look, not a load).
    static bool readable(const std::string& path);
    // The dictionary at `path`, or null when it cannot be read.
    static std::unique_ptr<RomajiDictionary> open(const std::string& path);
    ~RomajiDictionary();
    RomajiDictionary(const RomajiDictionary&) = delete;
    RomajiDictionary& operator=(const RomajiDictionary&) = delete;

    // The library's pattern for `word` (UTF-8), as its own command-line front end prints it.
    std::string pattern(std::string_view word) const;

    // For each term (in search form of `codePage` under `fold`, as termsFromTypedText gives
    // them): a romaji word's readings in the same form, the term itself among them; nothing for
    // any other term. Readings the code page cannot represent are left out.
    TermReadings readings(const std::vector<std::string>& terms, const CodePage& codePage,
                          FoldOptions fold = {}) const;

  private:
    explicit RomajiDictionary(_migemo* migemo) : migemo_(migemo) {}

    _migemo* migemo_;
    mutable std::mutex mutex_;  // the library keeps work state in its object
};

}  // namespace narrowby
