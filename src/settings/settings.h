// The settings file: its place, its keys and what they mean.
//
// One file is read: the user's own (narrowby.INI in the user's configuration folder) when it can
// be read, else the one beside the executable, which serves an unpacked copy and every user of
// the machine alike. It is read once, key by key in a fixed order, and never written. A missing
// file, section or key gives the key's default text. Each number key whose text fails the number
// rule gives one message ("<KEY>が不正") and leaves its entry without a value; CODEPAGE with a text
// it does not know gives its message too, and the automatic choice. The caller shows the messages
// at their key's turn while it applies the record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/code_page.h"

namespace narrowby::settings {

// The keys in reading order.
enum class SettingKey {
    StartReadText,   // STARTREADTXT
    ImeMode,         // IMEMODE
    FormStyle,       // FORMSTYLE
    MaxView,         // MAXVIEW
    LiveFilter,      // INRTIME
    MatchAny,        // IFOR
    ReloadInterval,  // RELOADTIM
    AutoReload,      // RELOADAUTO
    ListFontSize,    // L1FONTSIZE
    CodePage,        // CODEPAGE
    FoldWidth,       // FOLDWIDTH
    FoldKana,        // FOLDKANA
    Exclude,         // EXCLUDE
    History,         // HISTORY
    LineNumbers,     // LINENO
    Romaji,          // ROMAJI
};

// Input-method mode of the keyword box when it receives the focus.
enum class InputMode { DontCare, Close, Hiragana, Katakana };

struct SettingsMessage {
    SettingKey key;
    std::string text;  // UTF-8, e.g. "MAXVIEWが不正"
};

struct SettingsRecord {
    std::string startFile;  // absolute path, or empty: no start-up file
    InputMode inputMode = InputMode::DontCare;
    std::string inputModeMark;  // "", ".", ":" or ";"
    bool stayOnTop = false;
    std::optional<std::int32_t> maxView;
    bool liveFilter = false;
    bool matchAny = false;
    std::optional<std::int32_t> reloadInterval;  // milliseconds
    bool autoReload = false;
    std::optional<std::int32_t> listFontSize;  // points
    // The code page files are loaded in: AUTO (or empty), SJIS, UTF8, EUCJP, UTF16.
    CodePageChoice codePage = kAutomaticCodePage;
    bool foldWidth = false;                 // FOLDWIDTH 1: search folds widths
    bool foldKana = false;                  // FOLDKANA 1: search folds hiragana to katakana
    bool exclude = false;                   // EXCLUDE 1: "-term" leaves lines out
    bool history = true;                    // HISTORY 0: recent searches are not kept
    bool lineNumbers = false;               // LINENO 1: the result list shows line numbers
    bool romaji = false;                    // ROMAJI 1: romaji terms match their readings
    std::vector<SettingsMessage> messages;  // in key order
};

// The settings file for an executable: its path with the extension replaced by ".INI" (".INI"
// appended when the last name has no "."); where that file does not exist but the same name with
// ".ini" does, the latter.
std::string settingsPathFor(const std::string& executablePath);

// The folder of the user's own settings file: $XDG_CONFIG_HOME/narrowby when XDG_CONFIG_HOME is
// an absolute path, else $HOME/.config/narrowby; empty when neither gives one.
std::string userSettingsFolder(const char* xdgConfigHome, const char* home);

// The user's settings file in `folder`: narrowby.INI, or narrowby.ini where only that exists.
std::string userSettingsPath(const std::string& folder);

// Reads the settings: the file userSettingsPath(`userFolder`) when `userFolder` is not empty and
// that file can be read (a regular file, or a link to one), else the file beside `executablePath`
// (settingsPathFor). A user file that cannot be read is passed over as if it were missing.
// STARTREADTXT is made absolute against `workingDir`.
SettingsRecord readSettings(const std::string& executablePath, const std::string& userFolder,
                            const std::string& workingDir);

class IniFile;

// The record that the keys of section NRBY of `file` give, read in key order.
SettingsRecord interpretSettings(const IniFile& file, const std::string& workingDir);

// The key as it is spelt in the file ("STARTREADTXT", "IMEMODE", ...).
std::string_view settingKeyName(SettingKey key);

// `path` made absolute against the absolute `workingDir` (a path starting with "/" is kept), with
// "." and ".." resolved and repeated "/" merged by the text alone: no link is followed and the
// file need not exist. A trailing "/" stays. An empty path stays empty.
std::string absolutePath(std::string_view path, std::string_view workingDir);

// The number rule: leading spaces (not tabs), one sign, decimal in 32-bit range or hexadecimal
// ("$", "x", "X", "0x", "0X") in 32 bits; anything else, trailing blanks included, fails.
std::optional<std::int32_t> parseNumber(std::string_view text);

// The 38 lines of the settings template, UTF-8.
const std::vector<std::string_view>& settingsTemplate();

}  // namespace narrowby::settings
