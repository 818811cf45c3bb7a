// The list's popup menu: the code page files are read in, the folds of the search, whether
// "-term" excludes and romaji search.
//
// The choice of code page belongs to the file session, not to one file: it applies to every later
// load (open, drop, reload, poll) until the automatic item is chosen again. The code-page items
// are one exclusive group: the item of the choice is checked, and the automatic item's caption
// names what detection found in the lines in the list. Both are set each time the submenu shows,
// since the list changes under it (a poll reloads, a drop loads); a UTF-16 file's lines are held
// as UTF-8, so the store is asked what its file was read as, not what its lines are.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStringList>
#include <optional>
#include <utility>

#include "ui/code_page_note_text.h"
#include "ui/main_window.h"
#include "ui/main_window_shared.h"

void MainWindow::chooseCodePage(narrowby::CodePageChoice choice) {
    file_.setCodePageChoice(choice);
    // The reload road says "再読込できません" when the file cannot be read, and opens the dialog
    // when there is no current file.
    reloadCurrentFile();
    updateCodePageChecks();
    showStatusTip();
}

void MainWindow::updateCodePageChecks() {
    using narrowby::CodePageId;
    const narrowby::CodePageChoice choice = file_.codePageChoice();
    const std::pair<QAction*, narrowby::CodePageChoice> items[] = {
        {codePageAutoAction, narrowby::kAutomaticCodePage},
        {codePageSjisAction, CodePageId::Cp932},
        {codePageUtf8Action, CodePageId::Utf8},
        {codePageEucJpAction, CodePageId::EucJp},
        {codePageUtf16Action, CodePageId::Utf16},
    };
    for (const auto& [item, itemChoice] : items) {
        item->setChecked(itemChoice == choice);
    }
    QString automatic = QStringLiteral("自動判別");
    if (const std::optional<CodePageId> detected = file_.lines().fileCodePage();
        detected && !choice) {
        automatic +=
            QStringLiteral("（") + narrowby::ui::codePageTitle(*detected) + QStringLiteral("）");
    }
    codePageAutoAction->setText(automatic);
}

QString MainWindow::codePageChoiceNote() const {
    const narrowby::CodePageChoice choice = file_.codePageChoice();
    if (!choice)
        return QString();
    return QStringLiteral("文字コード指定: ") + narrowby::ui::codePageTitle(*choice) +
           QStringLiteral("（自動判別しません）");
}

void MainWindow::applySearchOptions() {
    narrowby::SearchOptions options = search_.options();  // the limit stays as the settings gave it
    options.mode = allTermsRadio->isChecked() ? narrowby::MatchMode::All : narrowby::MatchMode::Any;
    options.folds = {.width = foldWidthAction->isChecked(), .kana = foldKanaAction->isChecked()};
    options.exclusions = excludeAction->isChecked();
    options.romaji = romajiAction->isChecked();
    search_.setOptions(options);
}

void MainWindow::applyFoldItems() {
    filterByKeywords();
}

void MainWindow::applyExclusionItem() {
    filterByKeywords();
}

void MainWindow::applyRomajiItem() {
    filterByKeywords();
}
