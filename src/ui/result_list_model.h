// ResultListModel: the result list's rows, as indices into the window's line store.
//
// The model holds the vector of listed line indices that the keyword filter returned, in file
// order; a row is drawn by decoding its line on demand (LineRowsModel), so listing ten million
// lines costs one vector move and no per-row object. It marks the terms the rows were found with.
//
// Invariant: every held index was valid in the store when the rows were set, and the indices
// ascend. A store reload replaces the lines underneath, so the window empties or replaces the
// rows right after one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/store/line_store.h"
#include "core/text/text_fold.h"
#include "ui/line_rows_model.h"

namespace narrowby::ui {

class ResultListModel : public LineRowsModel {
    Q_OBJECT

  public:
    explicit ResultListModel(const narrowby::LineStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    narrowby::LineIndex rowLine(int row) const override;
    // The list's type-to-find asks for the first row, from `start` on and wrapping, whose text
    // starts with what was typed, ignoring case. That question is answered on the stored bytes
    // with the code page's lower-casing, so a miss in millions of rows decodes none of them;
    // every other question goes to the base class.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    // Replaces every row at once (one model reset). `terms` are the filter's terms in search
    // form under `fold` (FilterResult::terms), with their readings (FilterResult::readingSets),
    // to show where they occur; none shows nothing.
    void setResults(std::vector<narrowby::LineIndex> lines, std::vector<std::string> terms = {},
                    narrowby::FoldOptions fold = {},
                    std::shared_ptr<const narrowby::ReadingSets> readings = nullptr);
    // No rows and no terms.
    void clearResults();
    // Adds rows after the last one, for lines that come after its line (a store that grows as it
    // loads), keeping the terms.
    void appendResults(const std::vector<narrowby::LineIndex>& lines);

    // The first row whose line comes after `line`, or the last row whose line comes before it;
    // nothing when there is none.
    std::optional<int> rowAfter(narrowby::LineIndex line) const;
    std::optional<int> rowBefore(narrowby::LineIndex line) const;

  private:
    std::vector<narrowby::LineIndex> lines_;
};

}  // namespace narrowby::ui
