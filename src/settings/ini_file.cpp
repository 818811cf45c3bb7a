#include "ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace narrowby::settings {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Up to `limit` bytes of a regular file, or nothing. O_NONBLOCK keeps open() from waiting for a
// writer when the path names a FIFO; the type check then turns such a file away before any read.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    std::string content;
    // The size is a hint only: the file may grow or shrink while it is read.
    const auto hinted = static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0);
    content.resize(hinted < limit ? hinted : limit);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() == limit) {
                break;
            }
            const std::size_t grown = content.size() + 4096;
            content.resize(grown < limit ? grown : limit);
        }
        const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

}  // namespace

IniFile::IniFile(std::string content) : content_(std::move(content)) {}

IniFile IniFile::load(const std::string& path) {
    // One byte past the limit tells a file of exactly the limit from a longer one.
    std::optional<std::string> content = readRegularFile(path, kMaxFileBytes + 1);
    if (!content) {
        return IniFile();
    }
    if (content->size() > kMaxFileBytes) {
        content->resize(kMaxFileBytes);
        const std::size_t lastLineEnd = content->rfind('\n');
        content->resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
    }
    return parse(*content);
}

IniFile IniFile::parse(std::string_view content) {
    if (content.starts_with(kByteOrderMark)) {
        content.remove_prefix(kByteOrderMark.size());
    }
    return IniFile(std::string(content));
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
    std::string_view rest = content_;
    bool inSection = false;
    while (!rest.empty()) {
        const std::size_t lineFeed = rest.find('\n');
        std::string_view line = rest.substr(0, lineFeed);
        rest.remove_prefix(lineFeed == std::string_view::npos ? rest.size() : lineFeed + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = trimBlanks(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view name = line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            inSection = equalsIgnoringAsciiCase(trimBlanks(name), section);
            continue;
        }
        if (!inSection) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = trimBlanks(line.substr(0, equals));
        if (name.empty() || !equalsIgnoringAsciiCase(name, key)) {
            continue;
        }
        const std::string_view value = unquote(trimBlanks(line.substr(equals + 1)));
        return std::string(value.substr(0, kMaxValueBytes));
    }
    return std::nullopt;
}

std::string IniFile::readText(std::string_view section, std::string_view key,
                              std::string_view fallback) const {
    std::optional<std::string> value = find(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

}  // namespace narrowby::settings
