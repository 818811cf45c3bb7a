// The list's popup menu: the code page files are read in, and the folds of the search.
//
// The choice of code page belongs to the window, not to one file: it applies to every later load
// (open, drop, reload, poll) until the automatic item is chosen again. The code-page items'
// checks are set from the choice and the lines in the list each time the submenu shows, since
// the list changes under it (a poll reloads, a drop loads); a UTF-16 file's lines are held as
// UTF-8, so the store is asked what its file was read as, not what its lines are.
#include <QAction>
#include <QMenu>
#include <optional>

#include "ui/main_window.h"

void TForm1::CodePageItemClick(narrowby::CodePageChoice choice) {
    codePageChoice_ = choice;
    // The reload road says "再読込できません" when the file cannot be read, and opens the dialog
    // when there is no current file.
    SpeedButton3Click();
    updateCodePageChecks();
}

void TForm1::updateCodePageChecks() {
    using narrowby::CodePageId;
    const std::optional<CodePageId> inUse =
        AllLines.fileCodePage() ? AllLines.fileCodePage() : codePageChoice_;
    CodePageAuto->setChecked(!codePageChoice_.has_value());
    CodePageSjis->setChecked(inUse == CodePageId::Cp932);
    CodePageUtf8->setChecked(inUse == CodePageId::Utf8);
    CodePageEucJp->setChecked(inUse == CodePageId::EucJp);
    CodePageUtf16->setChecked(inUse == CodePageId::Utf16);
}

void TForm1::FoldItemClick() {
    fold_.width = FoldWidthItem->isChecked();
    fold_.kana = FoldKanaItem->isChecked();
    Button1Click();
}
