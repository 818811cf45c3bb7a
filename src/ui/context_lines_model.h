// ContextLinesModel: every line of the window's line store, one row each, for the context
// window. Row r shows line r; nothing is held per row, so a file of ten million lines costs what
// a file of ten does, and only the rows a view draws are decoded.
//
// A row's tooltip is its line with the terms marked, as the list's tooltip shows it, cut after
// kTipLineBytes bytes. One line may be marked (the line the context window was opened on): its
// row gets a background of its own (Qt::BackgroundRole), in the text and in the gutter.
//
// Invariant: the row count is the store's line count, capped at the largest int (Qt's rows are
// ints); lines beyond that are not shown. The store changes under the model only through a load,
// after which the owner calls linesReplaced().
#pragma once

#include <QColor>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/romaji/term_readings.h"
#include "core/store/line_store.h"
#include "core/text/text_fold.h"
#include "ui/line_rows_model.h"

namespace narrowby::ui {

class ContextLinesModel : public LineRowsModel {
    Q_OBJECT

  public:
    explicit ContextLinesModel(const narrowby::LineStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    narrowby::LineIndex rowLine(int row) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The row that shows `line`, clamped to the rows there are; -1 when there are none.
    int rowOf(narrowby::LineIndex line) const;

    // The marked line (nothing: none). The marked row is repainted.
    void setMarkedLine(std::optional<narrowby::LineIndex> line);
    std::optional<narrowby::LineIndex> markedLine() const { return marked_; }
    // The terms to mark in every row; every row is repainted.
    void markTerms(std::vector<std::string> terms, narrowby::FoldOptions fold,
                   std::shared_ptr<const narrowby::ReadingSets> readings = nullptr);
    // The store was loaded again: every row is taken afresh (one model reset).
    void linesReplaced();

    // The background of the marked line.
    static QColor markedLineColour();

  private:
    void repaintLine(std::optional<narrowby::LineIndex> line);

    std::optional<narrowby::LineIndex> marked_;
};

}  // namespace narrowby::ui
