// The recent searches: the last texts searched for, newest first, each at most once, kept across
// runs in a file of the user's state folder, which several windows share.
//
// The file holds one UTF-8 text per line (LF), newest first. A missing, unreadable or oversized
// file, or one that is a link or no regular file, gives an empty list and no message; a line that
// is no search (empty, blanks alone, not UTF-8, a NUL or CR byte), a repeat or one past the limit
// is passed over and the rest kept. Every change takes a lock beside the file, reads the file
// again (so the entries another window recorded since are kept, below this one's), and writes
// the whole list to a new file of an unpredictable name, created exclusively, that then replaces
// it (rename): a reader sees the old list or the new one, never a part, and no link is ever
// followed. Where the folder cannot be made or written, nothing is kept and the list still works
// for this run. An empty path keeps nothing on disk at all.
#pragma once

#include <cstddef>
#include <functional>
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
    // list. A text that gives no term (blanks alone, half-width or full-width), or holding a line
    // break or NUL, is not kept.
    void record(std::string_view text);
    // Empties the list and writes it.
    void clear();

  private:
    // Applies `edit` to the list as the file holds it now, and writes the result.
    void change(const std::function<void(std::vector<std::string>&)>& edit);

    std::string path_;
    std::vector<std::string> texts_;
};

}  // namespace narrowby
