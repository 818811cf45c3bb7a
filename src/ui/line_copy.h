// Lines put on the clipboard, as every copy of the window and the context window puts them:
// whole lines (never the shortened text a row shows), decoded from their file's code page, in
// row order, each ended by CR LF, the last one too; with numbers, each line as "12: text".
#pragma once

#include <QItemSelectionModel>
#include <QString>
#include <optional>
#include <vector>

#include "ui/line_rows_model.h"

namespace narrowby::ui {

enum class LineNumbering { Without, With };

// Selected rows from the top down, whatever order the user picked them in, each once.
std::vector<int> selectedRows(const QItemSelectionModel& selection);

// The clipboard's text for `rows` of `model`; nothing when the model's lines are not the file's
// (LineRowsModel::checkLines), before the lines are read or after.
std::optional<QString> clipboardText(const LineRowsModel& model, const std::vector<int>& rows,
                                     LineNumbering numbering = LineNumbering::Without);

}  // namespace narrowby::ui
