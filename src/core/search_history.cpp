/*
 * Keeps the recent searches in memory and mirrors them to a file. The constructor loads the list
 * once; record() and clear() change texts_ and then save all of it. Failures to read or write are
 * dropped silently, so the list in memory is what callers can rely on.
 */
#include "core/search_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "core/text_codec.h"

namespace narrowby {
namespace {

// The largest file a full list can make: the keyword box takes texts of a few hundred bytes, so
// anything past this is not a history file.
constexpr std::size_t kMaxFileSize = 1 << 20;

// An empty text fails the first test, as it has no character other than a space. The set is given
// with its length 3 because a plain C string would end at the NUL.
bool keepable(std::string_view text) {
    return text.find_first_not_of(" ") != std::string_view::npos &&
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

}  // namespace

std::string SearchHistory::defaultPath(const char* xdgStateHome, const char* home) {
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
        return std::string(xdgStateHome) + "/narrowby/history";
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/state/narrowby/history";
    return {};
}

SearchHistory::SearchHistory(std::string path) : path_(std::move(path)) {
    load();
}

void SearchHistory::load() {
    if (path_.empty())
        return;
    // O_NONBLOCK keeps a FIFO at this path from holding up the start; the type check below then
    // turns it away.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat status {};
    std::string content;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) <= kMaxFileSize) {
        char buffer[4096];
        ssize_t n;
        // The size is checked again while reading, because the file may grow after fstat. The loop
        // can pass the limit by less than one buffer, and the check after it rejects that content.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() <= kMaxFileSize)
            content.append(buffer, static_cast<std::size_t>(n));
        if (n < 0)
            content.clear();
    }
    ::close(fd);
    // A strict conversion tells well-formed UTF-8.
    if (content.size() > kMaxFileSize || !encodeFromUtf8(content, CodePageId::Utf8))
        return;
    std::vector<std::string> texts;
    for (std::string_view rest = content; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // One bad, repeated or surplus line rejects the whole file: texts_ is assigned only after
        // the last line has passed. The line feed at the end of the file leaves an empty rest, not
        // an empty line.
        if (!keepable(line) || texts.size() == kLimit ||
            std::find(texts.begin(), texts.end(), line) != texts.end())
            return;
        texts.emplace_back(line);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    texts_ = std::move(texts);
}

void SearchHistory::record(std::string_view text) {
    if (!keepable(text))
        return;
    const auto old = std::find(texts_.begin(), texts_.end(), text);
    if (old != texts_.end())
        texts_.erase(old);
    texts_.insert(texts_.begin(), std::string(text));
    if (texts_.size() > kLimit)
        texts_.resize(kLimit);
    save();
}

void SearchHistory::clear() {
    texts_.clear();
    save();
}

void SearchHistory::save() const {
    if (path_.empty())
        return;
    const std::size_t slash = path_.rfind('/');
    // A bare file name and a file directly under the root have no folder to make.
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path_.substr(0, slash)))
        return;
    std::string content;
    for (const std::string& text : texts_)
        content += text + '\n';
    // Beside the target, so that rename stays within one file system; the process id keeps two
    // running instances from writing to the same temporary file.
    const std::string temporary = path_ + ".new." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The data is synced before the rename, so that a crash does not leave the new name on
    // unwritten content. The close stands apart so that it also runs after a failed write.
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path_.c_str()) != 0)
        ::unlink(temporary.c_str());
}

}  // namespace narrowby
