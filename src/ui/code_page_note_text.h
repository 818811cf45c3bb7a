// What the window says of the code page the lines were read in: its name as the code-page menu
// shows it, and, where bytes invalid in it were found, how many lines hold them:
// "UTF-8 · 12 行に不正なバイト", or "12 行以上に不正なバイト" when only pieces of a big file were
// looked at (the count is then a lower bound).
#pragma once

#include <QString>

#include "core/store/line_store.h"
#include "core/text/code_page.h"

namespace narrowby::ui {

// "Shift_JIS", "EUC-JP", "UTF-8", "UTF-16" ("none" for the code page of no file).
QString codePageTitle(CodePageId id);

QString codePageNoteText(const CodePageNote& note);

}  // namespace narrowby::ui
