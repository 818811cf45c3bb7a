// ResultListModel: the result list's rows, as indices into the window's line store.
//
// The model holds a pointer to the store and the vector of listed line indices that the keyword
// filter returned; a row is drawn by decoding its line on demand, so listing ten million lines
// costs one vector move and no per-row object. Rows show a bounded prefix of their line
// (line_text.h); `rowText` gives the whole line.
//
// Invariant: every held index was valid in the store when the rows were set. A store reload
// replaces the lines underneath, so the window empties or replaces the rows right after one; until
// then a row whose index lies beyond the new store reads as an empty line instead of failing.
#pragma once

#include <QAbstractListModel>
#include <string_view>
#include <vector>

#include "core/line_store.h"

namespace narrowby::ui {

class ResultListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    explicit ResultListModel(const narrowby::LineStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The list's type-to-find asks for the first row, from `start` on and wrapping, whose text
    // starts with what was typed, ignoring case. That question is answered on the stored bytes
    // with the code page's lower-casing, so a miss in millions of rows decodes none of them;
    // every other question goes to the base class.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    // Replaces every row at once (one model reset).
    void setResults(std::vector<narrowby::LineIndex> lines);
    void clearResults();

    // The raw bytes of a row's line, as held in the store; `row` must be a valid row.
    std::string_view rowBytes(int row) const;
    // The whole line of a row as text; `row` must be a valid row.
    QString rowText(int row) const;

  private:
    const narrowby::LineStore* store_;
    std::vector<narrowby::LineIndex> lines_;
};

}  // namespace narrowby::ui
