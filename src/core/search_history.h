// The recent searches: the last texts searched for, newest first, each at most once, kept across
// runs in a file of the user's state folder.
//
// The file holds one UTF-8 text per line (LF), newest first. It is read once; a missing,
// unreadable or corrupt file (not UTF-8, a NUL or CR byte, more lines than the list holds, or
// larger than such a list can be) gives an empty list and no message. Every change writes the
// whole list to a new file beside it that then replaces it (rename), so a reader sees the old list
// or the new one, never a part; where the folder cannot be made or written, nothing is kept and
// the list still works for this run. An empty path keeps nothing on disk at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace narrowby {

class SearchHistory {
  public:
    static constexpr std::size_t kLimit = 50;

    // The history file: $XDG_STATE_HOME/narrowby/history where XDG_STATE_HOME is an absolute
    // path, else $HOME/.local/state/narrowby/history; empty when HOME is not set either. Null
    // stands for a variable that is not set.
    static std::string defaultPath(const char* xdgStateHome, const char* home);

    // Reads the list from `path` (empty: none).
    explicit SearchHistory(std::string path = {});

    const std::vector<std::string>& texts() const { return texts_; }

    // Puts `text` first, removing an earlier copy and the oldest beyond the limit, and writes the
    // list. A text of blanks alone, or holding a line break or NUL, is not kept.
    void record(std::string_view text);
    // Empties the list and writes it.
    void clear();

  private:
    void load();
    void save() const;

    std::string path_;
    std::vector<std::string> texts_;
};

}  // namespace narrowby
