// The result list's popup menu: copying result lines to the clipboard (line_copy.h), with or
// without their line numbers, and one line to the keyword box.
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <vector>

#include "ui/line_copy.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/result_list_model.h"

using narrowby::ui::clipboardText;
using narrowby::ui::LineNumbering;
using narrowby::ui::selectedRows;
using narrowby::ui::showErrorMessage;

void MainWindow::copySelectedLines() {
    copySelection(LineNumbering::Without);
}

void MainWindow::copySelectedNumberedLines() {
    copySelection(LineNumbering::With);
}

// Both selection commands end here and differ only in the numbering they pass. With nothing
// selected the user gets a message and the clipboard keeps what it held.
void MainWindow::copySelection(LineNumbering numbering) {
    const std::vector<int> rows = selectedRows(*resultList->selectionModel());
    if (rows.empty()) {
        showErrorMessage(this, QStringLiteral("選択行が無い"));
        return;
    }
    // The result may hold no text; the clipboard is then left as it was, with no message from
    // here.
    if (const auto text = clipboardText(*resultModel(), rows, numbering)) {
        QGuiApplication::clipboard()->setText(*text);
    }
}

void MainWindow::copyAllLines() {
    const int count = resultModel()->rowCount();
    if (count == 0) {
        showErrorMessage(this, QStringLiteral("コピーする行が無い"));
        return;
    }
    // The whole list is spelled out as row numbers, whatever is selected: a count of 3 gives 0, 1,
    // 2.
    std::vector<int> rows(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        rows[static_cast<std::size_t>(row)] = row;
    }
    if (const auto text = clipboardText(*resultModel(), rows)) {
        QGuiApplication::clipboard()->setText(*text);
    }
}

void MainWindow::copyLineToKeywords() {
    const QModelIndex current = resultList->currentIndex();
    // The current row counts here, not the selection. An invalid index, a row past the end or a
    // failed line check leaves the keyword box unchanged, silently.
    if (!current.isValid() || current.row() >= resultModel()->rowCount() ||
        !resultModel()->checkLines()) {
        return;
    }
    setKeywordText(resultModel()->rowText(current.row()));
}
