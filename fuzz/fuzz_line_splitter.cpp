// Splits arbitrary bytes as a loaded file and checks the store against a plain reading of the
// rule: one forward scan, CR LF / CR / LF each end a line, a break at the end adds no line, and
// everything from the first NUL on is ignored. Also checks the offsets the fast scans rely on.
// A UTF-16 load (by a byte-order mark, or chosen) is held against a plain conversion to UTF-8
// followed by the same rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/line_store.h"
#include "core/text/ascii.h"
#include "core/text/code_page.h"
#include "core/text/code_page_detect.h"
#include "core/text/text_codec.h"
#include "reference.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "line splitter: %s\n", what);
        std::abort();
    }
}

// `input` is the text the store splits: the bytes as given, or their conversion from UTF-16.
void checkStore(const narrowby::LineStore& store, std::string_view input,
                const std::vector<std::string>& expected) {
    require(store.lineCount() == expected.size(), "line count differs from the rule");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        require(store.line(i) == expected[i], "a line differs from the rule");
    }
    const std::size_t nul = input.find('\0');
    const std::string_view content = input.substr(0, nul);
    require(store.content() == content, "content is not the input up to its first NUL");
    const std::uint64_t* starts = store.lineStarts();
    require(starts[0] == 0, "first line does not start at 0");
    require(store.lineOffset(store.lineCount()) == content.size() || store.lineCount() == 0,
            "offsets do not end at the end of the content");
    for (narrowby::LineIndex i = 0; i < store.lineCount(); ++i) {
        const std::uint64_t next = store.lineOffset(i + 1);
        require(starts[i] < next, "line offsets do not increase");
        require(store.lineAt(starts[i]) == i, "lineAt of a line start is not that line");
        require(store.lineAt(next - 1) == i, "lineAt of a line end is not that line");
        // A line lies at its start offset and is followed by nothing but its break.
        const std::string_view line = store.line(i);
        require(line.data() == store.content().data() + starts[i],
                "line does not lie at its offset");
        const std::size_t breakSize = static_cast<std::size_t>(next - starts[i]) - line.size();
        require(breakSize <= 2, "more than one line break between two lines");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = narrowby::test::referenceSplit(input);
    // Without a byte-order mark, UTF-16 is read in the byte order its NUL bytes show.
    const bool bigEndian = input.starts_with("\xFE\xFF") ||
                           (!input.starts_with("\xFF\xFE") &&
                            narrowby::utf16ByteOrder(input) == narrowby::ByteOrder::Big);
    const std::string converted = narrowby::test::referenceUtf16ToUtf8(input, bigEndian);
    const std::vector<std::string> expectedConverted = narrowby::test::referenceSplit(converted);

    narrowby::LineStore store;
    require(static_cast<bool>(store.assign("previous\r\nlines")), "assign of a fixture failed");
    require(static_cast<bool>(store.assign(input)), "assign failed");
    const std::uint64_t contentSize = std::min(input.find('\0'), input.size());
    const narrowby::CodePageId detected =
        narrowby::detectFileCodePage(input, contentSize,
                                     narrowby::firstHighByte(input.data(), contentSize))
            .codePage;
    if (detected == narrowby::CodePageId::Utf16) {
        checkStore(store, converted, expectedConverted);
        require(store.codePage().id() == narrowby::CodePageId::Utf8,
                "a converted UTF-16 load is not utf-8");
    } else {
        checkStore(store, input, expected);
        require(store.codePage().id() == detected,
                "automatic code page differs from the detection of the content");
    }

    narrowby::LineStore utf16;
    require(static_cast<bool>(utf16.assign(input, narrowby::CodePageId::Utf16)),
            "assign as UTF-16 failed");
    checkStore(utf16, converted, expectedConverted);

    // The code page never changes how the bytes split.
    for (const narrowby::CodePageChoice choice :
         {narrowby::CodePageId::Cp932, narrowby::CodePageId::EucJp, narrowby::CodePageId::Utf8,
          narrowby::CodePageId::None}) {
        narrowby::LineStore forced;
        require(static_cast<bool>(forced.assign(input, choice)), "assign with a code page failed");
        checkStore(forced, input, expected);
    }
    return 0;
}
