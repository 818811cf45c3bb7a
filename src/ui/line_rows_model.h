// LineRowsModel: rows that each show one line of the window's line store, decoded only when a
// row is drawn. The result list shows the listed lines through it (ResultListModel) and the
// context window every line of the file (ContextLinesModel); which line a row shows is the one
// thing they answer differently (rowLine).
//
// A row shows a bounded prefix of its line (line_text.h); `rowText` gives the whole line. The
// model also knows the filter's terms and tells where they occur in a row's shown text
// (MarkedTextRole, or rowMarkedText). That is worked out only when asked, for the one row a view
// paints or a tooltip shows, and only in the bytes the row shows, so neither the number of rows
// nor the length of a line adds to the cost. LineNumberRole gives the row's line number, counted
// from 1, for a view's gutter.
//
// Rows are read only as far as the last truth check allows (setTruthCheck): a file read where it
// lies may have changed under the store, and no row then shows what it now holds.
//
// Invariant: a load replaces the lines underneath without telling the model, so the window
// resets or replaces the rows right after one; until then a row whose line lies beyond the new
// store reads as an empty line instead of failing.
#pragma once

#include <QAbstractListModel>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/match_spans.h"
#include "core/store/line_store.h"
#include "core/text/text_fold.h"
#include "ui/line_text.h"

namespace narrowby::ui {

class LineRowsModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        // A row's shown text (as Qt::DisplayRole gives it) with the places of the terms in it:
        // a MarkedText.
        MarkedTextRole = Qt::UserRole + 1,
        // The row's line number, counted from 1: a qulonglong.
        LineNumberRole,
    };

    explicit LineRowsModel(const narrowby::LineStore* store, QObject* parent = nullptr);

    // The line of the store that row `row` shows; `row` must be a valid row.
    virtual narrowby::LineIndex rowLine(int row) const = 0;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The raw bytes of a row's line, as held in the store; `row` must be a valid row.
    std::string_view rowBytes(int row) const;
    // The whole line of a row as text; `row` must be a valid row.
    QString rowText(int row) const;
    // A row's line shown in at most `limit` bytes (shownLineText) with the places of the terms
    // in that text; `row` must be a valid row.
    MarkedText rowMarkedText(int row, std::size_t limit = kShownLineBytes) const;

    // What tells whether the store's lines are still the file's (FileSession::linesTrue): asked
    // by checkLines(), which whoever reads rows (a view that paints, a tooltip, a copy) calls
    // first. Until the next check says so again, or the rows are replaced, every row reads as an
    // empty line.
    void setTruthCheck(std::function<bool()> check);
    bool checkLines() const;

  protected:
    const narrowby::LineStore& store() const { return *store_; }
    // The terms to mark, in search form under `fold` (FilterResult::terms), with their readings
    // (FilterResult::readingSets); none marks nothing. The caller tells the views (a reset, or
    // dataChanged).
    void setTerms(std::vector<std::string> terms, narrowby::FoldOptions fold,
                  std::shared_ptr<const narrowby::ReadingSets> readings = nullptr);

  private:
    const narrowby::LineStore* store_;
    std::function<bool()> truthCheck_;
    mutable bool linesTrue_ = true;  // what the last check said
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
