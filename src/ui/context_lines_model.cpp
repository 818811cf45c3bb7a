/*
 * Maps rows straight to line numbers, so a view's request goes from row to line to store with no
 * table between. The mark and the tooltip are answered here and the other roles by the base class.
 * A new mark or new terms go out as dataChanged for the one role concerned, while a reload resets
 * the whole model.
 */
#include "ui/context_lines_model.h"

#include <QBrush>
#include <algorithm>
#include <limits>
#include <utility>

#include "ui/result_row_delegate.h"

namespace narrowby::ui {

ContextLinesModel::ContextLinesModel(const narrowby::LineStore* store, QObject* parent)
    : LineRowsModel(store, parent) {}

int ContextLinesModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children; without this a valid parent would seem to hold the whole file again.
    if (parent.isValid()) {
        return 0;
    }
    constexpr narrowby::LineIndex kMostRows = std::numeric_limits<int>::max();
    // The cap is applied before the cast: 3,000,000,000 lines give 2,147,483,647 rows, not an
    // overflowed int.
    return static_cast<int>(std::min(store().lineCount(), kMostRows));
}

narrowby::LineIndex ContextLinesModel::rowLine(int row) const {
    return static_cast<narrowby::LineIndex>(row);
}

QVariant ContextLinesModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole && index.isValid() && index.row() < rowCount()) {
        return markedTextHtml(rowMarkedText(index.row(), kTipLineBytes));
    }
    if (role == Qt::BackgroundRole) {
        // marked_ is tested before it is read, since no line may be marked.
        if (index.isValid() && marked_ && rowLine(index.row()) == *marked_) {
            return QBrush(markedLineColour());
        }
        return {};
    }
    return LineRowsModel::data(index, role);
}

int ContextLinesModel::rowOf(narrowby::LineIndex line) const {
    const int rows = rowCount();
    if (rows == 0) {
        return -1;
    }
    return static_cast<int>(std::min(line, static_cast<narrowby::LineIndex>(rows - 1)));
}

void ContextLinesModel::setMarkedLine(std::optional<narrowby::LineIndex> line) {
    // The new mark is stored before either repaint, so a view that asks at once finds the old row
    // already unmarked.
    const std::optional<narrowby::LineIndex> before = std::exchange(marked_, line);
    repaintLine(before);
    repaintLine(marked_);
}

void ContextLinesModel::markTerms(std::vector<std::string> terms, narrowby::FoldOptions fold,
                                  std::shared_ptr<const narrowby::ReadingSets> readings) {
    setTerms(std::move(terms), fold, std::move(readings));
    const int rows = rowCount();
    if (rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, 0), {MarkedTextRole});
    }
}

void ContextLinesModel::linesReplaced() {
    beginResetModel();
    endResetModel();
}

QColor ContextLinesModel::markedLineColour() {
    // Pale yellow: none of the terms' marker colours, and black text reads on it.
    return QColor(0xFF, 0xF1, 0xA8);
}

void ContextLinesModel::repaintLine(std::optional<narrowby::LineIndex> line) {
    // A mark can lie past the last row, for instance after a reload with fewer lines; it has no
    // row to repaint.
    if (line && *line < static_cast<narrowby::LineIndex>(rowCount())) {
        const QModelIndex row = index(static_cast<int>(*line), 0);
        emit dataChanged(row, row, {Qt::BackgroundRole});
    }
}

}  // namespace narrowby::ui
