// ContextWindow: a hit read in its place. A second window, titled "前後の行 - " and the file's
// name, that shows every line of the current file with line numbers in a gutter, the filter's
// terms marked as in the result list, and one line marked: the one it was asked to show, in
// the middle when it can be.
//
// The rows are the window's line store itself (ContextLinesModel over a ResultListView), so
// opening it on a file of any size decodes only the rows drawn. The window never changes the
// result list: F3 and Shift+F3 ask for the next or previous listed line after or before its
// current line (matchWanted), and the main window answers by moving its list, which the context
// window follows. Ctrl+C copies the selected lines as the list does (line_copy.h); Esc closes.
// Closing hides it, so it keeps its size and place while the program runs.
//
// Invariant: the window reads the store only through its model; after a load the owner calls
// linesReplaced() before anything else reaches the window.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/romaji/term_readings.h"
#include "core/store/line_store.h"
#include "core/text/text_fold.h"
#include "ui/context_lines_model.h"
#include "ui/result_list_view.h"

namespace narrowby::ui {

class ContextWindow : public QWidget {
    Q_OBJECT

  public:
    // `lines` must outlive the window.
    explicit ContextWindow(const narrowby::LineStore& lines, QWidget* parent = nullptr);

    ResultListView* lineList() const { return lineList_; }
    ContextLinesModel* model() const { return model_; }

    // The title names the file at `path` (its name alone).
    void setFilePath(const QString& path);
    // The terms marked in the rows, as the result list marks them.
    void markTerms(std::vector<std::string> terms, narrowby::FoldOptions fold,
                   std::shared_ptr<const narrowby::ReadingSets> readings = nullptr);
    // Marks `line`, makes it the current and only selected row and scrolls it to the middle.
    void showLine(narrowby::LineIndex line);
    // The lines were loaded again: the same top row, current row and marked line by number,
    // as far as the new lines reach.
    void linesReplaced();
    // The line of the current row (the marked line when there is no current row).
    std::optional<narrowby::LineIndex> currentLine() const;
    // Copies the selected lines; "選択行が無い" when none is selected.
    void copySelectedLines();

  signals:
    // F3 (forward) or Shift+F3: the listed line after or before `from` is wanted.
    void matchWanted(narrowby::LineIndex from, bool forward);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ContextLinesModel* model_;
    ResultListView* lineList_;
};

}  // namespace narrowby::ui
