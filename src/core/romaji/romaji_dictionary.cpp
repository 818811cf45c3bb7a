#include "core/romaji/romaji_dictionary.h"

#include <migemo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/romaji/romaji_pattern.h"

namespace narrowby {

bool RomajiDictionary::readable(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    const bool gaveByte = std::fgetc(file) != EOF;
    std::fclose(file);
    return gaveByte;
}

std::unique_ptr<RomajiDictionary> RomajiDictionary::open(const std::string& path) {
    // The library opens what it can and reports no error for a missing file (and never ends on
    // a directory): the file must be regular and give a first byte here.
    if (!readable(path))
        return nullptr;
    migemo* opened = migemo_open(path.c_str());
    if (opened == nullptr)
        return nullptr;
    if (!migemo_is_enable(opened)) {
        migemo_close(opened);
        return nullptr;
    }
    return std::unique_ptr<RomajiDictionary>(new RomajiDictionary(opened));
}

RomajiDictionary::~RomajiDictionary() {
    migemo_close(migemo_);
}

std::string RomajiDictionary::pattern(std::string_view word) const {
    const std::string query(word);
    const std::lock_guard lock(mutex_);
    unsigned char* answer =
        migemo_query(migemo_, reinterpret_cast<const unsigned char*>(query.c_str()));
    if (answer == nullptr)
        return {};
    std::string result(reinterpret_cast<const char*>(answer));
    migemo_release(migemo_, answer);
    return result;
}

TermReadings RomajiDictionary::readings(const std::vector<std::string>& terms,
                                        const CodePage& codePage, FoldOptions fold) const {
    TermReadings result(terms.size());
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (!isRomajiWord(terms[i]))
            continue;
        std::vector<std::string>& readings = result[i];
        readings.push_back(terms[i]);
        for (const std::string& reading : expandPattern(pattern(terms[i])).readings) {
            // A reading is converted and put in search form as typed text would be; one that
            // holds a space or a character the code page lacks is no single term there.
            std::vector<std::string> asTerm = termsFromTypedText(reading, codePage, fold);
            if (asTerm.size() == 1 && asTerm[0] != std::string(1, '\0'))
                readings.push_back(std::move(asTerm[0]));
        }
        std::sort(readings.begin() + 1, readings.end());
        readings.erase(std::unique(readings.begin() + 1, readings.end()), readings.end());
        readings.erase(std::remove(readings.begin() + 1, readings.end(), terms[i]), readings.end());
    }
    return result;
}

}  // namespace narrowby
