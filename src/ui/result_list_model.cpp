#include "ui/result_list_model.h"

#include <optional>
#include <string>
#include <utility>

#include "core/text_codec.h"
#include "ui/line_text.h"

namespace narrowby::ui {

ResultListModel::ResultListModel(const narrowby::LineStore* store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    // The filter's limit is a signed 32-bit count, so the rows always fit an int.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return shownLineText(rowBytes(index.row()), store_->codePage());
        case MarkedTextRole:
            return QVariant::fromValue(rowMarkedText(index.row()));
        default:
            return {};
    }
}

QModelIndexList ResultListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                       int hits, Qt::MatchFlags flags) const {
    const Qt::MatchFlags typeToFind = Qt::MatchStartsWith | Qt::MatchWrap;
    const int rows = rowCount();
    if (role != Qt::DisplayRole || hits != 1 || flags != typeToFind || !start.isValid() ||
        start.model() != this || rows == 0) {
        return QAbstractListModel::match(start, role, value, hits, flags);
    }
    const narrowby::CodePage& codePage = store_->codePage();
    const QByteArray typed = value.toString().toUtf8();
    const std::optional<std::string> encoded = narrowby::encodeFromUtf8(
        std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())), codePage.id());
    if (!encoded) {
        return {};  // no line can start with a character its code page does not have
    }
    const std::string wanted = codePage.lowered(*encoded);
    for (int step = 0; step < rows; ++step) {
        const int row = (start.row() + step) % rows;
        const std::string_view bytes = rowBytes(row);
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
    terms_ = std::move(terms);
    fold_ = fold;
    readings_ = std::move(readings);
    finder_.reset();
    finderCodePage_ = nullptr;
    endResetModel();
}

void ResultListModel::clearResults() {
    setResults({}, {}, {});
}

std::string_view ResultListModel::rowBytes(int row) const {
    const narrowby::LineIndex line = lines_[static_cast<std::size_t>(row)];
    return line < store_->lineCount() ? store_->line(line) : std::string_view();
}

QString ResultListModel::rowText(int row) const {
    return lineText(rowBytes(row), store_->codePage());
}

MarkedText ResultListModel::rowMarkedText(int row, std::size_t limit) const {
    const narrowby::CodePage& codePage = store_->codePage();
    const std::string_view bytes = rowBytes(row);
    const std::string_view prefix = shownPrefix(bytes, codePage, limit);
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

}  // namespace narrowby::ui
