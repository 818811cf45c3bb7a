/*
 * Turns a view's selection into ordered row numbers, and those rows into one text for the
 * clipboard.
 */
#include "ui/line_copy.h"

#include <algorithm>

namespace narrowby::ui {

std::vector<int> selectedRows(const QItemSelectionModel& selection) {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection.selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    // unique() drops only neighbouring duplicates, so the sort must come first: 5, 2, 5 becomes 2,
    // 5, 5 and then 2, 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::optional<QString> clipboardText(const LineRowsModel& model, const std::vector<int>& rows,
                                     LineNumbering numbering) {
    // This also renews the flag that rowText() depends on; after an earlier failed check the rows
    // would read as empty.
    if (!model.checkLines()) {
        return std::nullopt;
    }
    QString text;
    for (const int row : rows) {
        if (numbering == LineNumbering::With) {
            text += QString::number(model.rowLine(row) + 1);
            text += QLatin1String(": ");
        }
        text += model.rowText(row);
        text += QLatin1String("\r\n");
    }
    // A file that changed while its lines were read gave no lines it holds.
    if (!model.checkLines()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace narrowby::ui
