// ResultListView: the result list's view. Rows of one height, laid out by arithmetic, and a
// report of each selection change the user makes.
//
// Layout. Every row is as high as the first one and as wide as the viewport, so the row at any
// point and the place of any row are computed, never stored: a list of ten million rows costs
// nothing to lay out, where QListView's own layout records a position per row. The vertical
// scroll bar counts rows (its value is the top row). The horizontal scroll bar counts pixels: the
// rows' texts are painted moved left by its value, the rows themselves stay as wide as the
// viewport, and its range reaches the widest row painted since the rows were last replaced (no
// row is measured before it is painted). Everything QListView would take from
// its per-row layout (places, hit tests, scrolling, cursor moves, rubber-band selection,
// painting) is answered here; nothing else of QListView's layout is used.
//
// Reports. One mouse press or key press can move the current line and change the selection in
// separate steps, each with its own signal. The view gathers the changes noted while it handles
// one event of its own or of its viewport and reports them once, when that event is done; a
// change noted outside any such event (by accessibility tools, for instance) is reported at
// once. Changes the program makes are never noted: whoever makes them is responsible for not
// calling noteSelectionChange().
//
// Rows are painted by a ResultRowDelegate, which marks the places of the filter's terms.
//
// Gutter. On request each row's line number (LineRowsModel::LineNumberRole) is shown in a gutter
// left of the rows, as wide as the last row's number needs (the rows' numbers ascend), with the
// row's own background (Qt::BackgroundRole) behind it. The gutter is beside the viewport, so a
// row's place, its hit tests and its text are the same with and without it
// (result_list_gutter.cpp).
#pragma once

#include <QListView>
#include <utility>
#include <vector>

namespace narrowby::ui {

class ResultListView : public QListView {
    Q_OBJECT

  public:
    explicit ResultListView(QWidget* parent = nullptr);

    // Records a user-made change of the current line or of the selection.
    void noteSelectionChange();

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    // One range for every row, without looking at each row for hidden ones (there are none).
    void selectAll() override;
    void reset() override;

    // Where the user is in the list: the current row, the selected rows, how far it is scrolled
    // and whether it is scrolled to its end.
    struct Place {
        int current = -1;
        std::vector<std::pair<int, int>> selected;  // first and last row of each range
        int top = 0;
        int left = 0;
        bool atEnd = false;
    };
    Place place() const;
    // Puts the user back at `place` over rows of which the rows it was taken on are the first:
    // the same current row, selection and scroll position, as far as the rows reach; a list that
    // was scrolled to its end is scrolled to its new end, showing the rows added.
    void restorePlace(const Place& place);

    void setLineNumbersShown(bool shown);
    bool lineNumbersShown() const { return lineNumbersShown_; }

  signals:
    void userSelectionChanged();

  protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;

  private:
    friend class LineNumberGutter;

    void finishEvent();
    int rows() const;
    int topRow() const;
    // Rows that fit whole in the viewport (at least 1).
    int wholeRowsShown() const;
    // The row at viewport height `y`, not clamped to existing rows.
    qint64 rowAtY(int y) const;
    int measureRowHeight() const;
    // The gutter's width (0 while hidden), its place beside the viewport, and its painting.
    int gutterWidth() const;
    void placeGutter();
    void paintGutter(QPainter& painter, const QRect& dirty) const;

    // Makes the horizontal scroll range reach the widest row the delegate has painted.
    void followWidestRow();

    int rowHeight_ = 1;
    int widestRow_ = 0;  // the widest row painted since the rows were replaced, in pixels
    int eventDepth_ = 0;
    bool changed_ = false;
    bool lineNumbersShown_ = false;
    QWidget* gutter_ = nullptr;  // a LineNumberGutter, made when first shown
};

}  // namespace narrowby::ui
