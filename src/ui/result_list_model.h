// ResultListModel: the result list's rows, as indices into the window's line store.
//
// The model holds a pointer to the store and the vector of listed line indices that the keyword
// filter returned; a row is drawn by decoding its line on demand, so listing ten million lines
// costs one vector move and no per-row object. Rows show a bounded prefix of their line
// (line_text.h); `rowText` gives the whole line.
//
// The model also knows the terms its rows were found with, and tells where they occur in a row's
// shown text (MarkedTextRole, or rowMarkedText). That is worked out only when asked, for the one
// row a view paints or a tooltip shows, and only in the bytes the row shows, so neither the
// number of rows nor the length of a line adds to the cost.
//
// Invariant: every held index was valid in the store when the rows were set. A store reload
// replaces the lines underneath, so the window empties or replaces the rows right after one; until
// then a row whose index lies beyond the new store reads as an empty line instead of failing.
#pragma once

#include <QAbstractListModel>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_store.h"
#include "core/match_spans.h"
#include "core/text_fold.h"
#include "ui/line_text.h"

namespace narrowby::ui {

class ResultListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        // A row's shown text (as Qt::DisplayRole gives it) with the places of the terms in it:
        // a MarkedText.
        MarkedTextRole = Qt::UserRole + 1,
    };

    explicit ResultListModel(const narrowby::LineStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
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

    // The raw bytes of a row's line, as held in the store; `row` must be a valid row.
    std::string_view rowBytes(int row) const;
    // The whole line of a row as text; `row` must be a valid row.
    QString rowText(int row) const;
    // A row's line shown in at most `limit` bytes (shownLineText) with the places of the terms
    // in that text; `row` must be a valid row.
    MarkedText rowMarkedText(int row, std::size_t limit = kShownLineBytes) const;

  private:
    const narrowby::LineStore* store_;
    std::vector<narrowby::LineIndex> lines_;
    std::vector<std::string> terms_;
    narrowby::FoldOptions fold_;
    std::shared_ptr<const narrowby::ReadingSets> readings_;
    // Made at first need for the store's code page, and made again when that changes (a reload
    // that the window has not yet followed with new rows).
    mutable std::unique_ptr<narrowby::MatchSpanFinder> finder_;
    mutable const narrowby::CodePage* finderCodePage_ = nullptr;
    mutable std::vector<narrowby::MatchSpan> spans_;  // kept to spare an allocation per row
};

}  // namespace narrowby::ui

Q_DECLARE_METATYPE(narrowby::ui::MarkedText)
