#include "ui/line_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/text_codec.h"

namespace narrowby::ui {

QString lineText(std::string_view bytes, const CodePage& codePage) {
    const std::string utf8 = decodeToUtf8(bytes, codePage.id());
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string_view shownPrefix(std::string_view bytes, const CodePage& codePage, std::size_t limit) {
    if (bytes.size() <= limit) {
        return bytes;
    }
    // Character classes depend only on the bytes before a position, so classing one byte past
    // the limit tells whether the cut at `limit` falls inside a character; the rest of the line
    // is never looked at.
    std::vector<std::uint8_t> starts;
    codePage.characterStarts(bytes.substr(0, limit + 1), starts);
    std::size_t cut = limit;
    while (cut > 0 && !starts[cut]) {
        --cut;
    }
    return bytes.substr(0, cut);
}

QString shownLineText(std::string_view bytes, const CodePage& codePage, std::size_t limit) {
    const std::string_view prefix = shownPrefix(bytes, codePage, limit);
    QString text = lineText(prefix, codePage);
    if (prefix.size() < bytes.size()) {
        text += QChar(0x2026);
    }
    return text;
}

}  // namespace narrowby::ui
