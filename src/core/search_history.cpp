#include "core/search_history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "core/filter/query.h"
#include "core/text/text_codec.h"
#include "core/user_folders.h"

namespace narrowby {
namespace {

// The largest file a full list can make: the keyword box takes texts of a few hundred bytes, so
// anything past this is not a history file.
constexpr std::size_t kMaxFileSize = 1 << 20;

// A text is kept when it is a search: it gives a term (anything but half-width and full-width
// blanks) and fits on a line of the file.
bool keepable(std::string_view text) {
    return !queryFromTypedText(text, CodePage::get(CodePageId::Utf8), {}).terms.empty() &&
           text.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// Makes `dir` and its missing parents; false when it still does not exist.
bool makeDirectories(const std::string& dir) {
    // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a", then "/a/b" when no
    // slash is left. EEXIST counts as success at each step.
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, since trying again could loop for ever.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The list in the file at `path`: its good lines in order, each kept once, at most the limit.
// A line that is no search (empty, blanks, not UTF-8, a NUL or CR) or a repeat is passed over.
// The file is not read through a link, nor when it is no regular file or too big to be a list.
std::vector<std::string> readList(const std::string& path) {
    std::vector<std::string> texts;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return texts;
    struct stat status {};
    std::string content;
    bool read = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) <= kMaxFileSize) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() <= kMaxFileSize)
            content.append(buffer, static_cast<std::size_t>(n));
        read = n == 0 && content.size() <= kMaxFileSize;
    }
    ::close(fd);
    if (!read)
        return texts;
    for (std::string_view rest = content; !rest.empty() && texts.size() < SearchHistory::kLimit;) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // A strict conversion tells well-formed UTF-8.
        if (keepable(line) && encodeFromUtf8(line, CodePageId::Utf8) &&
            std::find(texts.begin(), texts.end(), line) == texts.end())
            texts.emplace_back(line);
    }
    return texts;
}

// Writes `texts` to a new file beside `path` that then takes its name. The new file's name is
// made up at random and created exclusively, so no link planted in the folder is followed; a
// link at `path` itself is replaced, not followed.
void writeList(const std::string& path, const std::vector<std::string>& texts) {
    std::string content;
    for (const std::string& text : texts)
        content += text + '\n';
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

// Holds the lock that lets one program at a time read the file again and replace it: a lock on a
// file beside it (not followed through a link), released when this ends. `held()` is false
// where the folder cannot be made or the lock file opened.
class FileLock {
  public:
    explicit FileLock(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash)))
            return;
        const std::string lock = path + ".lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            return;
        int locked;
        while ((locked = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace

std::string SearchHistory::defaultPath(const char* xdgStateHome, const char* home) {
    const std::string folder = xdgFolder(xdgStateHome, home, ".local/state");
    return folder.empty() ? folder : folder + "/narrowby/history";
}

SearchHistory::SearchHistory(std::string path) : path_(std::move(path)) {
    if (!path_.empty())
        texts_ = readList(path_);
}

void SearchHistory::record(std::string_view text) {
    if (!keepable(text))
        return;
    change([&](std::vector<std::string>& texts) {
        const auto old = std::find(texts.begin(), texts.end(), text);
        if (old != texts.end())
            texts.erase(old);
        texts.insert(texts.begin(), std::string(text));
        if (texts.size() > kLimit)
            texts.resize(kLimit);
    });
}

void SearchHistory::clear() {
    change([](std::vector<std::string>& texts) { texts.clear(); });
}

void SearchHistory::change(const std::function<void(std::vector<std::string>&)>& edit) {
    if (path_.empty()) {
        edit(texts_);
        return;
    }
    // What other windows recorded since this one last read the file is read again under the
    // lock, so that the change goes on top of it instead of erasing it.
    const FileLock lock(path_);
    if (lock.held())
        texts_ = readList(path_);
    edit(texts_);
    if (lock.held())
        writeList(path_, texts_);
}

}  // namespace narrowby
