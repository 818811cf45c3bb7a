// The result list's popup menu: copying result lines to the clipboard, and one line to the
// keyword box.
//
// The clipboard gets whole lines (never the shortened text a row shows), decoded from their
// file's code page, in list order, each ended by CR LF, the last one too.
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <algorithm>
#include <vector>

#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/result_list_model.h"

using narrowby::ui::showErrorMessage;

namespace {

QString clipboardText(const narrowby::ui::ResultListModel& model, const std::vector<int>& rows) {
    QString text;
    for (const int row : rows) {
        text += model.rowText(row);
        text += QLatin1String("\r\n");
    }
    return text;
}

// Selected rows from the top down, whatever order the user picked them in.
std::vector<int> selectedRows(const QItemSelectionModel& selection) {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection.selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace

void MainWindow::copySelectedLines() {
    const std::vector<int> rows = selectedRows(*resultList->selectionModel());
    if (rows.empty()) {
        showErrorMessage(this, QStringLiteral("選択行が無い"));
        return;
    }
    QGuiApplication::clipboard()->setText(clipboardText(*resultModel(), rows));
}

void MainWindow::copyAllLines() {
    const int count = resultModel()->rowCount();
    if (count == 0) {
        showErrorMessage(this, QStringLiteral("コピーする行が無い"));
        return;
    }
    std::vector<int> rows(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        rows[static_cast<std::size_t>(row)] = row;
    }
    QGuiApplication::clipboard()->setText(clipboardText(*resultModel(), rows));
}

void MainWindow::copyLineToKeywords() {
    const QModelIndex current = resultList->currentIndex();
    if (!current.isValid() || current.row() >= resultModel()->rowCount()) {
        return;
    }
    setKeywordText(resultModel()->rowText(current.row()));
}
