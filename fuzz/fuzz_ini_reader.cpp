// Feeds arbitrary bytes to the settings reader as a file's content, asks for every key and checks
// what no file may break: a value is at most 2047 bytes and never holds a line feed, and the
// record built from it carries at most one message per key that can report one, in key order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_file.h"
#include "settings/settings.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkValue(const narrowby::settings::IniFile& file, std::string_view section,
                std::string_view key) {
    const std::optional<std::string> value = file.find(section, key);
    if (value) {
        check(value->size() <= narrowby::settings::IniFile::kMaxValueBytes);
        check(value->find('\n') == std::string::npos);
    }
    check(file.readText(section, key, "fallback") == (value ? *value : "fallback"));
}

using narrowby::settings::SettingKey;

// Every key the settings code reads: the enumeration's values that have a name.
std::vector<SettingKey> allKeys() {
    std::vector<SettingKey> keys;
    for (int i = 0; !narrowby::settings::settingKeyName(static_cast<SettingKey>(i)).empty(); ++i) {
        keys.push_back(static_cast<SettingKey>(i));
    }
    return keys;
}

// The keys that report some text of a file holding that key alone: the texts tried fail the
// number rule, the switch rule or the code-page names, so a key that reports at all reports one.
std::vector<bool> keysThatReport(const std::vector<SettingKey>& keys) {
    std::vector<bool> reports(keys.size(), false);
    for (const std::string_view text : {"x", "", "2", "-1"}) {
        for (const SettingKey key : keys) {
            std::string file = "[NRBY]\n";
            file += narrowby::settings::settingKeyName(key);
            file += "=\"";
            file += text;
            file += "\"\n";
            const narrowby::settings::SettingsRecord record = narrowby::settings::interpretSettings(
                narrowby::settings::IniFile::parse(file), "/fuzz/work");
            for (const narrowby::settings::SettingsMessage& message : record.messages) {
                reports[static_cast<std::size_t>(message.key)] = true;
            }
        }
    }
    return reports;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using narrowby::settings::IniFile;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const IniFile file = IniFile::parse(content);

    static const std::vector<SettingKey> keys = allKeys();
    static const std::vector<bool> reports = keysThatReport(keys);
    for (const SettingKey key : keys) {
        checkValue(file, "NRBY", narrowby::settings::settingKeyName(key));
    }
    // Also ask for a section and a key taken from the input itself, so odd names get asked for.
    const std::size_t cut = content.find('\n');
    if (cut != std::string_view::npos) {
        const std::string_view first = content.substr(0, cut);
        const std::size_t split = first.find('\x01');
        if (split != std::string_view::npos) {
            checkValue(file, first.substr(0, split), first.substr(split + 1));
        }
    }

    const narrowby::settings::SettingsRecord record =
        narrowby::settings::interpretSettings(file, "/fuzz/work");
    // Keys rising strictly, each one that can report: at most one message per such key.
    int previous = -1;
    for (const narrowby::settings::SettingsMessage& message : record.messages) {
        const int index = static_cast<int>(message.key);
        check(index > previous && index < static_cast<int>(keys.size()));
        check(reports[static_cast<std::size_t>(index)]);
        check(message.text ==
              std::string(narrowby::settings::settingKeyName(message.key)) + "が不正");
        previous = index;
    }
    check(record.startFile.empty() || record.startFile.front() == '/');
    check(record.startFile.find("//") == std::string::npos);
    check(record.startFile.find("/./") == std::string::npos);
    check(record.startFile.find("/../") == std::string::npos);
    return 0;
}
