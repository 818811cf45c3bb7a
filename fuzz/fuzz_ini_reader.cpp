// Feeds arbitrary bytes to the settings reader as a file's content, asks for every key and checks
// what no file may break: a value is at most 2047 bytes and never holds a line feed, and the
// record built from it carries at most one message per number key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using narrowby::settings::IniFile;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const IniFile file = IniFile::parse(content);

    const std::string_view keys[] = {"STARTREADTXT", "IMEMODE",    "FORMSTYLE",
                                     "MAXVIEW",      "INRTIME",    "IFOR",
                                     "RELOADTIM",    "RELOADAUTO", "L1FONTSIZE"};
    for (const std::string_view key : keys) {
        checkValue(file, "NRBY", key);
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
    check(record.messages.size() <= 4);
    check(record.startFile.empty() || record.startFile.front() == '/');
    check(record.startFile.find("//") == std::string::npos);
    check(record.startFile.find("/./") == std::string::npos);
    check(record.startFile.find("/../") == std::string::npos);
    return 0;
}
