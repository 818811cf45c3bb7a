// The list's popup menu: the code page files are read in, the folds of the search, whether
// "-term" excludes and romaji search.
//
// The choice of code page belongs to the file session, not to one file: it applies to every later
// load (open, drop, reload, poll) until the automatic item is chosen again. The code-page items'
// checks are set from the choice and the lines in the list each time the submenu shows, since
// the list changes under it (a poll reloads, a drop loads); a UTF-16 file's lines are held as
// UTF-8, so the store is asked what its file was read as, not what its lines are.
#include <QAction>
#include <QMenu>
#include <optional>

#include "ui/main_window.h"

void MainWindow::chooseCodePage(narrowby::CodePageChoice choice) {
    file_.setCodePageChoice(choice);
    // The reload road says "再読込できません" when the file cannot be read, and opens the dialog
    // when there is no current file.
    reloadCurrentFile();
    updateCodePageChecks();
}

void MainWindow::updateCodePageChecks() {
    using narrowby::CodePageId;
    const std::optional<CodePageId> inUse = file_.codePageInUse();
    codePageAutoAction->setChecked(!file_.codePageChoice().has_value());
    codePageSjisAction->setChecked(inUse == CodePageId::Cp932);
    codePageUtf8Action->setChecked(inUse == CodePageId::Utf8);
    codePageEucJpAction->setChecked(inUse == CodePageId::EucJp);
    codePageUtf16Action->setChecked(inUse == CodePageId::Utf16);
}

void MainWindow::applyFoldItems() {
    search_.setFolds({.width = foldWidthAction->isChecked(), .kana = foldKanaAction->isChecked()});
    runFilter();
}

void MainWindow::applyExclusionItem() {
    search_.setExclusions(excludeAction->isChecked());
    runFilter();
}

void MainWindow::applyRomajiItem() {
    search_.setRomaji(romajiAction->isChecked());
    runFilter();
}
