/*
 * Builds the text for a code page and its damaged lines: the title comes first, and the warning is
 * added only when the count is above zero.
 */
#include "ui/code_page_note_text.h"

namespace narrowby::ui {

QString codePageTitle(CodePageId id) {
    switch (id) {
        case CodePageId::Cp932:
            return QStringLiteral("Shift_JIS");
        case CodePageId::EucJp:
            return QStringLiteral("EUC-JP");
        case CodePageId::Utf8:
            return QStringLiteral("UTF-8");
        case CodePageId::Utf16:
            return QStringLiteral("UTF-16");
        case CodePageId::None:
            break;
    }
    return QStringLiteral("none");
}

QString codePageNoteText(const CodePageNote& note) {
    QString text = codePageTitle(note.codePage);
    if (note.invalidLines > 0) {
        // The first arg fills %1 and the second %2, which stays empty for an exact count.
        text += QStringLiteral(" · %1 行%2に不正なバイト")
                    .arg(static_cast<qulonglong>(note.invalidLines))
                    .arg(note.exact ? QString() : QStringLiteral("以上"));
    }
    return text;
}

}  // namespace narrowby::ui
