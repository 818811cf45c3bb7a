#include "ui/line_text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/text_codec.h"

namespace narrowby::ui {

namespace {

void appendDecoded(QString& text, std::string_view bytes, const CodePage& codePage) {
    if (bytes.empty()) {
        return;
    }
    const std::string utf8 = decodeToUtf8(bytes, codePage.id());
    text += QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

QString lineText(std::string_view bytes, const CodePage& codePage) {
    QString text;
    appendDecoded(text, bytes, codePage);
    return text;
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

MarkedText shownMarkedText(std::string_view bytes, std::string_view prefix,
                           const CodePage& codePage, const std::vector<MatchSpan>& spans) {
    MarkedText marked;
    std::size_t done = 0;  // bytes of the prefix decoded so far
    for (const MatchSpan& span : spans) {
        if (span.begin >= prefix.size()) {
            break;
        }
        const std::size_t end = std::min(span.end, prefix.size());
        if (span.begin < done || end <= span.begin) {
            continue;  // not in order, or empty: nothing to mark
        }
        appendDecoded(marked.text, prefix.substr(done, span.begin - done), codePage);
        const qsizetype begin = marked.text.size();
        appendDecoded(marked.text, prefix.substr(span.begin, end - span.begin), codePage);
        if (marked.text.size() > begin) {
            marked.spans.push_back({begin, marked.text.size(), span.term});
        }
        done = end;
    }
    appendDecoded(marked.text, prefix.substr(done), codePage);
    if (prefix.size() < bytes.size()) {
        marked.text += QChar(0x2026);
    }
    return marked;
}

}  // namespace narrowby::ui
