// The search commands: filter, clear, exit, the keyword box's changes and the status line.
//
// Every search goes through filterByKeywords(): the search session filters the current file's lines
// by the keyword box's text, in the lines' code page, into the result list; the first result
// becomes the current line, none is selected, and the status line follows. Selection changes made
// here are the program's own and never reported as the user's.
//
// A run that has not ended within the work budget goes on off the window's thread while the
// status panel says a search runs; a newer run (a keystroke, Enter, clear) stops it, so the list
// and the status always end showing the latest text's lines, as a run in place would. A run asked
// for while a load runs, or stopped by one, is owed: it runs when the load ends, with or without
// new lines.
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/filter/keyword_filter.h"
#include "core/report/count_note.h"
#include "core/report/status_line.h"
#include "ui/code_page_note_text.h"
#include "ui/keyword_history.h"
#include "ui/main_window.h"
#include "ui/main_window_shared.h"
#include "ui/result_list_model.h"
#include "ui/status_tip.h"

using narrowby::ui::fromUtf8;
using narrowby::ui::kKeywordLimit;

void MainWindow::emptyResultList() {
    const QScopedValueRollback<bool> programMade(programSelecting_, true);
    model_->clearResults();
}

void MainWindow::filterByKeywords() {
    const bool keepRows = std::exchange(keepRowsUntilFiltered_, false);
    // A load that runs replaces the lines: the filter is owed until it ends, and then runs with
    // the box's text as it is then (over the new lines, or the kept ones).
    if (file_.loading()) {
        search_.postpone();
        // Lines a load has read already are listed by the new text as they come.
        if (file_.linesGrowing()) {
            restartGrowingRows();
            filterGrowingLines();
        }
        return;
    }
    if (!keepRows) {
        emptyResultList();
    }
    applySearchOptions();
    const bool keepContextPlace = std::exchange(keepContextPlace_, false);
    std::optional<narrowby::ui::ResultListView::Place> listPlace =
        std::exchange(keepListPlace_, std::nullopt);
    // A run that fails leaves the list empty, and the status says so.
    if (!search_.run(
            keywordBox->text(),
            [this, keepContextPlace, listPlace](std::vector<narrowby::LineIndex> lines) {
                showFilterResult(std::move(lines), listPlace);
                contextResultsShown(keepContextPlace);
            },
            [this] {
                emptyResultList();
                showStatusLine();
            })) {
        statusPanel->setText(QStringLiteral(" 検索中..."));
        statusShowsProgress_ = false;
    }
}

void MainWindow::showKeptLines() {
    if (search_.owed()) {
        filterByKeywords();
    } else if (statusShowsProgress_) {
        showStatusLine();
    }
}

void MainWindow::showFilterResult(
    std::vector<narrowby::LineIndex> lines,
    const std::optional<narrowby::ui::ResultListView::Place>& listPlace) {
    // Lines read from a file that changed under them are no lines it holds: the file is read
    // again and filtered then.
    if (!file_.linesTrue()) {
        return;
    }
    {
        const QScopedValueRollback<bool> programMade(programSelecting_, true);
        model_->setResults(std::move(lines), search_.terms(), search_.folds(),
                           search_.readingSets());
        if (listPlace) {
            resultList->restorePlace(*listPlace);
        } else if (model_->rowCount() > 0) {
            // The first line becomes current; nothing is selected.
            resultList->selectionModel()->setCurrentIndex(model_->index(0, 0),
                                                          QItemSelectionModel::NoUpdate);
        }
    }
    showStatusLine();
}

void MainWindow::showAllLines() {
    if (file_.loading()) {
        return;
    }
    search_.liftLimitOnce();
    filterByKeywords();
}

void MainWindow::showStatusTip() {
    QString countNote;
    if (const auto& counts = search_.counts()) {
        countNote = fromUtf8(narrowby::composeCountNote(
            *counts, search_.countedListed(), search_.terms(), file_.lines().codePage().id()));
    }
    // The code page the lines were read in, and how many lines hold bytes invalid in it.
    QString codePageNote;
    if (const auto note = file_.lines().codePageNote()) {
        codePageNote = narrowby::ui::codePageNoteText(*note);
    }
    statusPanel->setToolTip(narrowby::ui::composeStatusTip(
        statusPanel->text(), {codePageNote, codePageChoiceNote(), countNote}));
}

void MainWindow::clearKeywords() {
    emptyResultList();
    setKeywordText(QString());
    filterByKeywords();
}

void MainWindow::exitWindow() {
    close();
}

void MainWindow::keywordsChanged() {
    // A text longer than the typing limit can only come from the program; the limit follows the
    // text down again as the user shortens it, and never lets typing lengthen it.
    const int length = static_cast<int>(keywordBox->text().size());
    if (keywordBox->maxLength() > kKeywordLimit && length < keywordBox->maxLength()) {
        const int limit = std::max(kKeywordLimit, length);
        QTimer::singleShot(0, keywordBox, [edit = keywordBox, limit] {
            if (edit->text().size() <= limit && edit->maxLength() > limit) {
                const int cursor = edit->cursorPosition();
                edit->setMaxLength(limit);
                edit->setCursorPosition(cursor);
            }
        });
    }
    if (liveFilterCheck->isChecked()) {
        keywordHistory->noteChange();
        filterByKeywords();
    }
}

void MainWindow::setKeywordText(const QString& text) {
    if (text == keywordBox->text()) {
        return;
    }
    const int length = static_cast<int>(text.size());
    if (length > keywordBox->maxLength()) {
        keywordBox->setMaxLength(length);
    }
    keywordBox->setText(text);
}

void MainWindow::showStatusLine() {
    const int rows = model_->rowCount();
    const QModelIndex current = resultList->currentIndex();
    std::optional<std::uint64_t> currentRow;
    if (current.isValid() && current.row() < rows) {
        currentRow = static_cast<std::uint64_t>(current.row());
    }
    const QString status =
        fromUtf8(narrowby::composeStatusLine(currentRow, static_cast<std::uint64_t>(rows),
                                             file_.lines().lineCount(), search_.lastLimit()));
    statusPanel->setText(status);
    statusShowsProgress_ = false;
    showStatusTip();
    if (currentRow) {
        listHint_ = model_->rowText(current.row());
    }
}
