/*
 * Maps each row number to the line index at that position in one vector, and leaves the text in
 * the store until a row is asked for. A new search swaps rows and terms together inside one reset;
 * a growing load only adds at the end. The neighbour lookups are binary searches, so they rely on
 * appended indices continuing the ascending order.
 */
#include "ui/result_list_model.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/text/text_codec.h"

namespace narrowby::ui {

ResultListModel::ResultListModel(const narrowby::LineStore* store, QObject* parent)
    : LineRowsModel(store, parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    // The filter's limit is a signed 32-bit count, so the rows always fit an int.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

narrowby::LineIndex ResultListModel::rowLine(int row) const {
    return lines_[static_cast<std::size_t>(row)];
}

QModelIndexList ResultListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                       int hits, Qt::MatchFlags flags) const {
    const Qt::MatchFlags typeToFind = Qt::MatchStartsWith | Qt::MatchWrap;
    const int rows = rowCount();
    if (role != Qt::DisplayRole || hits != 1 || flags != typeToFind || !start.isValid() ||
        start.model() != this || rows == 0) {
        return QAbstractListModel::match(start, role, value, hits, flags);
    }
    const narrowby::CodePage& codePage = store().codePage();
    const QByteArray typed = value.toString().toUtf8();
    const std::optional<std::string> encoded = narrowby::encodeFromUtf8(
        std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())), codePage.id());
    if (!encoded) {
        return {};  // no line can start with a character its code page does not have
    }
    const std::string wanted = codePage.lowered(*encoded);
    for (int step = 0; step < rows; ++step) {
        // The start row itself is tried first and the search wraps once: with 5 rows and start row
        // 3 the order is 3, 4, 0, 1, 2.
        const int row = (start.row() + step) % rows;
        const std::string_view bytes = rowBytes(row);
        // A line shorter than the typed bytes cannot match; for the others just that many leading
        // bytes are lower-cased, however long the line is.
        if (bytes.size() >= wanted.size() &&
            codePage.lowered(bytes.substr(0, wanted.size())) == wanted) {
            return {index(row, 0)};
        }
    }
    return {};
}

void ResultListModel::setResults(std::vector<narrowby::LineIndex> lines,
                                 std::vector<std::string> terms, narrowby::FoldOptions fold,
                                 std::shared_ptr<const narrowby::ReadingSets> readings) {
    beginResetModel();
    lines_ = std::move(lines);
    setTerms(std::move(terms), fold, std::move(readings));
    endResetModel();
}

void ResultListModel::appendResults(const std::vector<narrowby::LineIndex>& lines) {
    // An empty batch has to stop here: with 3 rows held it would announce rows 3 to 2, which is no
    // valid range for beginInsertRows.
    if (lines.empty()) {
        return;
    }
    const int first = static_cast<int>(lines_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    endInsertRows();
}

void ResultListModel::clearResults() {
    setResults({}, {}, {});
}

std::optional<int> ResultListModel::rowAfter(narrowby::LineIndex line) const {
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), line);
    if (after == lines_.end()) {
        return std::nullopt;
    }
    return static_cast<int>(after - lines_.begin());
}

std::optional<int> ResultListModel::rowBefore(narrowby::LineIndex line) const {
    const auto notBefore = std::lower_bound(lines_.begin(), lines_.end(), line);
    if (notBefore == lines_.begin()) {
        return std::nullopt;
    }
    return static_cast<int>(notBefore - lines_.begin()) - 1;
}

}  // namespace narrowby::ui
