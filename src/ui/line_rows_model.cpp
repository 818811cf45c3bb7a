/*
 * Answers requests for a row by mapping it through rowLine() to a line of the store, then decoding
 * or marking that line's bytes. Plain, shown and marked text all read through rowBytes(), which
 * gives nothing while linesTrue_ is false. checkLines() and a model reset set that flag, while
 * setTerms() decides what rowMarkedText() looks for.
 */
#include "ui/line_rows_model.h"

#include <utility>

namespace narrowby::ui {

LineRowsModel::LineRowsModel(const narrowby::LineStore* store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    // New rows come from lines filtered after the last change was found.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { linesTrue_ = true; });
}

QVariant LineRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return shownLineText(rowBytes(index.row()), store_->codePage());
        case MarkedTextRole:
            return QVariant::fromValue(rowMarkedText(index.row()));
        case LineNumberRole:
            return QVariant::fromValue<qulonglong>(rowLine(index.row()) + 1);
        default:
            return {};
    }
}

std::string_view LineRowsModel::rowBytes(int row) const {
    const narrowby::LineIndex line = rowLine(row);
    return line < store_->lineCount() && linesTrue_ ? store_->line(line) : std::string_view();
}

void LineRowsModel::setTruthCheck(std::function<bool()> check) {
    truthCheck_ = std::move(check);
}

bool LineRowsModel::checkLines() const {
    // With no check set the lines count as true. The answer is kept, so later rowBytes() calls
    // follow it without asking again.
    linesTrue_ = !truthCheck_ || truthCheck_();
    return linesTrue_;
}

QString LineRowsModel::rowText(int row) const {
    return lineText(rowBytes(row), store_->codePage());
}

MarkedText LineRowsModel::rowMarkedText(int row, std::size_t limit) const {
    const narrowby::CodePage& codePage = store_->codePage();
    const std::string_view bytes = rowBytes(row);
    const std::string_view prefix = shownPrefix(bytes, codePage, limit);
    // The vector is reused between rows, so without terms it would still hold the spans of the row
    // before.
    spans_.clear();
    if (!terms_.empty()) {
        if (finder_ == nullptr || finderCodePage_ != &codePage) {
            finder_ =
                std::make_unique<narrowby::MatchSpanFinder>(terms_, codePage, fold_, readings_);
            finderCodePage_ = &codePage;
        }
        // Only occurrences that start in the shown bytes are looked for.
        finder_->find(bytes, spans_, prefix.size());
    }
    return shownMarkedText(bytes, prefix, codePage, spans_);
}

void LineRowsModel::setTerms(std::vector<std::string> terms, narrowby::FoldOptions fold,
                             std::shared_ptr<const narrowby::ReadingSets> readings) {
    terms_ = std::move(terms);
    fold_ = fold;
    readings_ = std::move(readings);
    // The finder was built from the old terms; the next rowMarkedText() with terms to mark builds
    // another.
    finder_.reset();
    finderCodePage_ = nullptr;
}

}  // namespace narrowby::ui
