#include "settings/settings.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/user_folders.h"
#include "settings/ini_file.h"

namespace narrowby::settings {

namespace {

constexpr std::string_view kSection = "NRBY";

// Appended to a number key's name when its text fails the number rule.
constexpr std::string_view kBadValueSuffix = "が不正";

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// `stem` with ".INI", or with ".ini" where only that file exists: the template names the file in
// lower case, and on a case-sensitive file system that copy would otherwise go unseen.
std::string withIniExtension(const std::string& stem) {
    std::string upper = stem + ".INI";
    if (exists(upper)) {
        return upper;
    }
    std::string lower = stem + ".ini";
    if (exists(lower)) {
        return lower;
    }
    return upper;
}

// A flag is on for the one-byte text "1" alone: "01", "+1", "true" and " 1" inside quotes are off.
bool readFlag(const IniFile& file, SettingKey key) {
    return file.readText(kSection, settingKeyName(key), "0") == "1";
}

void addMessage(SettingsRecord& record, SettingKey key) {
    std::string text(settingKeyName(key));
    text += kBadValueSuffix;
    record.messages.push_back({key, std::move(text)});
}

// The default texts go through the number rule like any value from the file, so a default and a
// file holding the same text cannot disagree.
std::optional<std::int32_t> readNumber(const IniFile& file, SettingKey key,
                                       std::string_view defaultText, SettingsRecord& record) {
    std::optional<std::int32_t> number =
        parseNumber(file.readText(kSection, settingKeyName(key), defaultText));
    if (!number) {
        addMessage(record, key);
    }
    return number;
}

// A switch read by the number rule: 0 is off, 1 is on; any other number or text fails (a message)
// and leaves it off. A missing key is `defaultOn`. (A bad HISTORY thus keeps nothing: a user who
// wrote something there did not ask for the history.)
bool readSwitch(const IniFile& file, SettingKey key, SettingsRecord& record,
                bool defaultOn = false) {
    const std::optional<std::int32_t> number =
        parseNumber(file.readText(kSection, settingKeyName(key), defaultOn ? "1" : "0"));
    if (!number || (*number != 0 && *number != 1)) {
        addMessage(record, key);
        return false;
    }
    return *number == 1;
}

void readInputMode(const IniFile& file, SettingsRecord& record) {
    const std::string text = file.readText(kSection, settingKeyName(SettingKey::ImeMode), "0");
    // Unlike the other number keys, an empty IMEMODE= means "leave the input method alone".
    std::optional<std::int32_t> number = parseNumber(text.empty() ? std::string_view("0") : text);
    if (!number) {
        addMessage(record, SettingKey::ImeMode);
        number = 0;
    }
    // Number -> input mode and the mark start-up appends to the keyword group's caption.
    struct ModeEntry {
        InputMode mode;
        char mark;
    };
    static constexpr ModeEntry kModes[] = {{InputMode::DontCare, '\0'},
                                           {InputMode::Close, '.'},
                                           {InputMode::Hiragana, ':'},
                                           {InputMode::Katakana, ';'}};
    const ModeEntry& entry = (*number >= 1 && *number <= 3) ? kModes[*number] : kModes[0];
    record.inputMode = entry.mode;
    record.inputModeMark = entry.mark == '\0' ? std::string() : std::string(1, entry.mark);
}

// CODEPAGE: one of a few names; an empty or missing key is the automatic choice.
void readCodePage(const IniFile& file, SettingsRecord& record) {
    struct CodePageEntry {
        std::string_view text;
        CodePageChoice choice;
    };
    static constexpr CodePageEntry kCodePages[] = {
        {"", kAutomaticCodePage},   {"AUTO", kAutomaticCodePage}, {"SJIS", CodePageId::Cp932},
        {"UTF8", CodePageId::Utf8}, {"EUCJP", CodePageId::EucJp}, {"UTF16", CodePageId::Utf16}};
    const std::string text = file.readText(kSection, settingKeyName(SettingKey::CodePage), "");
    for (const CodePageEntry& entry : kCodePages) {
        if (entry.text == text) {
            record.codePage = entry.choice;
            return;
        }
    }
    addMessage(record, SettingKey::CodePage);
    record.codePage = kAutomaticCodePage;
}

}  // namespace

std::string_view settingKeyName(SettingKey key) {
    switch (key) {
        case SettingKey::StartReadText:
            return "STARTREADTXT";
        case SettingKey::ImeMode:
            return "IMEMODE";
        case SettingKey::FormStyle:
            return "FORMSTYLE";
        case SettingKey::MaxView:
            return "MAXVIEW";
        case SettingKey::LiveFilter:
            return "INRTIME";
        case SettingKey::MatchAny:
            return "IFOR";
        case SettingKey::ReloadInterval:
            return "RELOADTIM";
        case SettingKey::AutoReload:
            return "RELOADAUTO";
        case SettingKey::ListFontSize:
            return "L1FONTSIZE";
        case SettingKey::CodePage:
            return "CODEPAGE";
        case SettingKey::FoldWidth:
            return "FOLDWIDTH";
        case SettingKey::FoldKana:
            return "FOLDKANA";
        case SettingKey::Exclude:
            return "EXCLUDE";
        case SettingKey::History:
            return "HISTORY";
        case SettingKey::LineNumbers:
            return "LINENO";
        case SettingKey::Romaji:
            return "ROMAJI";
    }
    return {};
}

std::string absolutePath(std::string_view path, std::string_view workingDir) {
    if (path.empty()) {
        return {};
    }
    std::string joined;
    if (path.front() != '/') {
        joined = workingDir;
        joined += '/';
    }
    joined += path;

    std::vector<std::string_view> segments;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            // ".." at the root stays at the root, as the kernel resolves it.
            if (!segments.empty()) {
                segments.pop_back();
            }
            continue;
        }
        segments.push_back(segment);
    }

    std::string result;
    for (const std::string_view segment : segments) {
        result += '/';
        result += segment;
    }
    if (result.empty() || path.back() == '/') {
        result += '/';
    }
    return result;
}

// The executable's name is UTF-8 here, where neither "/" nor "." can be the second byte of a
// character, so a plain byte search finds the last name and its extension.
std::string settingsPathFor(const std::string& executablePath) {
    const std::size_t slash = executablePath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = executablePath.rfind('.');
    return withIniExtension((dot != std::string::npos && dot >= nameStart)
                                ? executablePath.substr(0, dot)
                                : executablePath);
}

std::string userSettingsFolder(const char* xdgConfigHome, const char* home) {
    const std::string folder = xdgFolder(xdgConfigHome, home, ".config");
    return folder.empty() ? folder : folder + "/narrowby";
}

std::string userSettingsPath(const std::string& folder) {
    return withIniExtension(folder + "/narrowby");
}

SettingsRecord interpretSettings(const IniFile& file, const std::string& workingDir) {
    SettingsRecord record;
    record.startFile = absolutePath(
        file.readText(kSection, settingKeyName(SettingKey::StartReadText), ""), workingDir);
    readInputMode(file, record);
    record.stayOnTop = readFlag(file, SettingKey::FormStyle);
    record.maxView = readNumber(file, SettingKey::MaxView, "500", record);
    record.liveFilter = readFlag(file, SettingKey::LiveFilter);
    record.matchAny = readFlag(file, SettingKey::MatchAny);
    record.reloadInterval = readNumber(file, SettingKey::ReloadInterval, "2000", record);
    record.autoReload = readFlag(file, SettingKey::AutoReload);
    record.listFontSize = readNumber(file, SettingKey::ListFontSize, "9", record);
    readCodePage(file, record);
    record.foldWidth = readSwitch(file, SettingKey::FoldWidth, record);
    record.foldKana = readSwitch(file, SettingKey::FoldKana, record);
    record.exclude = readSwitch(file, SettingKey::Exclude, record);
    record.history = readSwitch(file, SettingKey::History, record, true);
    record.lineNumbers = readSwitch(file, SettingKey::LineNumbers, record);
    record.romaji = readSwitch(file, SettingKey::Romaji, record);
    return record;
}

SettingsRecord readSettings(const std::string& executablePath, const std::string& userFolder,
                            const std::string& workingDir) {
    std::optional<IniFile> file;
    if (!userFolder.empty()) {
        file = IniFile::read(userSettingsPath(userFolder));
    }
    if (!file) {
        file = IniFile::load(settingsPathFor(executablePath));
    }
    return interpretSettings(*file, workingDir);
}

}  // namespace narrowby::settings
