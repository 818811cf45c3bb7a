/*
 * Takes in a settings text whole and answers each look-up by scanning it line by line. load() goes
 * through read(), which bounds the size and passes the bytes to parse(); parse() drops a
 * byte-order mark and stores a copy. find() walks that copy through views and copies out only the
 * value it returns, and readText() adds the fallback. Look-ups change nothing, so they may come in
 * any order.
 */
#include "settings/ini_file.h"

#include <algorithm>
#include <utility>

#include "core/store/regular_file.h"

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

// Bytes outside A-Z pass unchanged whatever the locale, so multibyte names compare byte for byte.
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

// Strips one pair only: ""a"" becomes "a" with its inner quotes. The size test keeps a lone quote,
// which is both front and back, as it stands.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// Up to `limit` bytes of a regular file, or nothing.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit) {
    RegularFile file(path);
    if (file.state() != RegularFile::State::Open) {
        return std::nullopt;
    }
    std::string content(std::min<std::uint64_t>(file.size(), limit), '\0');
    const std::int64_t got = file.read(content.data(), content.size());
    if (got < 0) {
        return std::nullopt;
    }
    // The read may give fewer bytes than the size promised; without this cut the zero padding
    // would stay in the text.
    content.resize(static_cast<std::size_t>(got));
    return content;
}

}  // namespace

IniFile::IniFile(std::string content) : content_(std::move(content)) {}

IniFile IniFile::load(const std::string& path) {
    return read(path).value_or(IniFile());
}

std::optional<IniFile> IniFile::read(const std::string& path) {
    // One byte past the limit tells a file of exactly the limit from a longer one.
    std::optional<std::string> content = readRegularFile(path, kMaxFileBytes + 1);
    if (!content) {
        return std::nullopt;
    }
    if (content->size() > kMaxFileBytes) {
        content->resize(kMaxFileBytes);
        const std::size_t lastLineEnd = content->rfind('\n');
        // Without a line feed in the kept part, all of it is one cut line, so nothing remains.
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
        // A last line without a line feed takes all that is left; npos + 1 would wrap to 0 and the
        // loop would never end.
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
            // For "[ NRBY ]x" the bracket is at 7, so six characters from 1 are taken: the name
            // with its blanks, trimmed below.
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
        // The empty test matters when `key` itself is empty, which would otherwise match a line
        // such as "=5".
        if (name.empty() || !equalsIgnoringAsciiCase(name, key)) {
            continue;
        }
        // Trimming comes first so that the quotes stand at the ends; blanks inside them then
        // survive.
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
