/*
 * Places, scrolls, selects and paints the rows by arithmetic on one shared row height, without a
 * record per row. The vertical scroll bar's value is the number of the top row, and the geometry,
 * hit testing, selection and painting are all worked out from it. A layout pass measures the row
 * height first and then sets the scroll ranges; painting in turn reports wider rows, which extend
 * the sideways range. Selection changes noted while an event is handled are held back and reported
 * once, when the outermost event ends. The user's place can be saved and put back around a change
 * of rows.
 */
#include "ui/result_list_view.h"

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "ui/line_rows_model.h"
#include "ui/result_row_delegate.h"

namespace narrowby::ui {

// The sideways scroll range depends on this delegate type: with another one followWidestRow
// returns early and the widest row is never raised.
ResultListView::ResultListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new ResultRowDelegate(this));
}

// ---------------------------------------------------------------------------------------------
// Reports

void ResultListView::noteSelectionChange() {
    // Inside an event the change is just remembered, so one click or key that alters the selection
    // several times gives one signal; outside events it is reported at once.
    if (eventDepth_ > 0) {
        changed_ = true;
    } else {
        emit userSelectionChanged();
    }
}

bool ResultListView::event(QEvent* event) {
    // A depth rather than a flag, because handling one event can deliver another to the view or
    // its viewport; an inner one ending must not report early.
    ++eventDepth_;
    const bool handled = QListView::event(event);
    finishEvent();
    return handled;
}

bool ResultListView::viewportEvent(QEvent* event) {
    ++eventDepth_;
    const bool handled = QListView::viewportEvent(event);
    finishEvent();
    return handled;
}

void ResultListView::finishEvent() {
    if (--eventDepth_ == 0 && changed_) {
        // Cleared before the signal: a receiver may cause further events, and one of those ending
        // at depth 0 would otherwise report the same change again.
        changed_ = false;
        emit userSelectionChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry

int ResultListView::rows() const {
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

int ResultListView::topRow() const {
    return verticalScrollBar()->value();
}

int ResultListView::wholeRowsShown() const {
    // Never 0, even when the viewport is lower than one row, so that paging and scrolling still
    // move. The row height must be at least 1 here, which measureRowHeight ensures.
    return std::max(1, viewport()->height() / rowHeight_);
}

// With rows of 20 pixels, y = 19 is the top row, y = -1 and y = -20 are the row above it, and y =
// -21 is two above. The result is not limited to existing rows; callers clamp or reject it.
qint64 ResultListView::rowAtY(int y) const {
    // Rounds towards minus infinity, so a point above the viewport is above the top row.
    const qint64 offset =
        y >= 0 ? y / rowHeight_ : -((-static_cast<qint64>(y) + rowHeight_ - 1) / rowHeight_);
    return topRow() + offset;
}

// The first row stands for all of them, since every place is a multiple of this one height. An
// empty list, or a delegate that gives no height, falls back to the font's height.
int ResultListView::measureRowHeight() const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = 0;
    if (rows() > 0 && itemDelegate() != nullptr) {
        height = itemDelegate()->sizeHint(option, model()->index(0, 0, rootIndex())).height();
    }
    if (height <= 0) {
        height = QFontMetrics(font()).height();
    }
    return std::max(1, height);
}

QRect ResultListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.row() >= rows()) {
        return {};
    }
    // Multiplied in 64 bits: 200 million rows of 20 pixels make 4,000,000,000, more than an int
    // holds.
    const qint64 top = (static_cast<qint64>(index.row()) - topRow()) * rowHeight_;
    // Rows far outside the viewport get a place clamped into int range; it is off screen
    // either way.
    const int y = static_cast<int>(std::clamp<qint64>(top, -(1 << 30), 1 << 30));
    return {0, y, viewport()->width(), rowHeight_};
}

QModelIndex ResultListView::indexAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0) {
        return {};
    }
    const qint64 row = rowAtY(point.y());
    if (row < 0 || row >= rows()) {
        return {};
    }
    return model()->index(static_cast<int>(row), 0, rootIndex());
}

void ResultListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.row() >= rows()) {
        return;
    }
    const int row = index.row();
    const int shown = wholeRowsShown();
    int top = topRow();
    switch (hint) {
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            // With 5 whole rows shown, row 12 gets top row 8, so that rows 8 to 12 are in view.
            top = row - shown + 1;
            break;
        case PositionAtCenter:
            // With 5 whole rows shown, row 12 gets top row 10 and stands third of the five.
            top = row - shown / 2;
            break;
        case EnsureVisible:
            if (row < top) {
                top = row;
            } else if (row >= top + shown) {
                top = row - shown + 1;
            }
            break;
    }
    // The scroll bar limits the value to its range, so a top row worked out as negative, as for
    // row 2 at the bottom of 5, becomes 0.
    verticalScrollBar()->setValue(top);
}

void ResultListView::doItemsLayout() {
    // QListView's own layout would record every row; the rows here need only their height.
    rowHeight_ = measureRowHeight();
    // The base class's pass calls updateGeometries, which divides by the row height, so the height
    // has to be measured before this call.
    QAbstractItemView::doItemsLayout();
}

void ResultListView::updateGeometries() {
    const int shown = wholeRowsShown();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(shown);
    // With 100 rows and 5 whole rows shown the last top row is 95, which leaves rows 95 to 99 in
    // view. When everything fits the range is 0 to 0.
    bar->setRange(0, std::max(0, rows() - shown));
    QScrollBar* sideways = horizontalScrollBar();
    sideways->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 4));
    sideways->setPageStep(std::max(1, viewport()->width()));
    sideways->setRange(0, std::max(0, widestRow_ - viewport()->width()));
    placeGutter();
    QAbstractItemView::updateGeometries();
}

void ResultListView::resizeEvent(QResizeEvent* event) {
    // QListView skips a resize while a layout of its own is pending and lays its rows out later;
    // rows placed by arithmetic need only the new scroll range, at once.
    QAbstractItemView::resizeEvent(event);
}

void ResultListView::scrollContentsBy(int, int) {
    // The scroll bars count rows; the rows are painted afresh at their new places.
    viewport()->update();
    // The gutter is a widget beside the viewport, so updating the viewport does not repaint its
    // numbers.
    if (gutter_ != nullptr) {
        gutter_->update();
    }
}

// Stays 0 even when the list is scrolled sideways, in step with visualRect, whose rectangles start
// at x = 0 and span the viewport.
int ResultListView::horizontalOffset() const {
    return 0;
}

// Limited to the same bound as visualRect, so that a very long list does not overflow the int.
int ResultListView::verticalOffset() const {
    const qint64 offset = static_cast<qint64>(topRow()) * rowHeight_;
    return static_cast<int>(std::min<qint64>(offset, 1 << 30));
}

QModelIndex ResultListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rows();
    if (count == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // Without a current row, any cursor key goes to the first row, whichever action it asked
        // for.
        return model()->index(0, 0, rootIndex());
    }
    int row = current.row();
    const int shown = wholeRowsShown();
    switch (action) {
        case MoveUp:
        case MoveLeft:  // a list box moves its cursor up and down with all four arrows
        case MovePrevious:
            --row;
            break;
        case MoveDown:
        case MoveRight:
        case MoveNext:
            ++row;
            break;
        case MovePageUp:
            // One row less than a page, so a row of the old page stays in view: 5 shown rows move
            // the cursor by 4. With one row shown it still moves by 1.
            row -= std::max(1, shown - 1);
            break;
        case MovePageDown:
            row += std::max(1, shown - 1);
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = count - 1;
            break;
    }
    // Moves past either end stop at the first or last row; they do not wrap.
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void ResultListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (selectionModel() == nullptr) {
        return;
    }
    // A drag upwards or to the left gives a rectangle with negative sizes; normalizing it puts the
    // smaller row first.
    const QRect area = rect.normalized();
    const qint64 first = std::max<qint64>(0, rowAtY(area.top()));
    const qint64 last = std::min<qint64>(rows() - 1, rowAtY(area.bottom()));
    QItemSelection selection;
    if (first <= last && area.right() >= 0 && area.left() < viewport()->width()) {
        selection.select(model()->index(static_cast<int>(first), 0, rootIndex()),
                         model()->index(static_cast<int>(last), 0, rootIndex()));
    }
    // Applied even when no row was hit, so that a command that clears also works for a click on
    // the empty space below the rows.
    selectionModel()->select(selection, command);
}

QRegion ResultListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int firstShown = topRow();
    const int lastShown = firstShown + wholeRowsShown();  // one more for a partly shown row
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex()) {
            continue;
        }
        // Each range is cut to the rows in view, which keeps the cost independent of its length:
        // rows 2 to 50 with top row 10 and 5 whole rows shown become rows 10 to 15.
        const int top = std::max(range.top(), firstShown);
        const int bottom = std::min(range.bottom(), lastShown);
        if (top <= bottom) {
            region += QRect(0, (top - firstShown) * rowHeight_, viewport()->width(),
                            (bottom - top + 1) * rowHeight_);
        }
    }
    return region;
}

void ResultListView::reset() {
    // The delegate's widths have to go together with the view's: followWidestRow would otherwise
    // copy the old rows' width back at the next painting.
    widestRow_ = 0;
    if (auto* rowDelegate = qobject_cast<ResultRowDelegate*>(itemDelegate())) {
        rowDelegate->forgetWidths();
    }
    QListView::reset();
}

// The width only grows between resets, so the sideways range does not shrink while the user
// scrolls through shorter rows.
void ResultListView::followWidestRow() {
    const auto* rowDelegate = qobject_cast<const ResultRowDelegate*>(itemDelegate());
    if (rowDelegate == nullptr || rowDelegate->widestRow() <= widestRow_) {
        return;
    }
    widestRow_ = rowDelegate->widestRow();
    // The range is set after this painting, which may change the viewport's height.
    QMetaObject::invokeMethod(
        this, [this] { updateGeometries(); }, Qt::QueuedConnection);
}

void ResultListView::selectAll() {
    if (selectionModel() == nullptr || rows() == 0 ||
        (selectionMode() != ExtendedSelection && selectionMode() != MultiSelection)) {
        QListView::selectAll();
        return;
    }
    // One range covers the whole list, so selecting millions of rows costs no more than selecting
    // two.
    const QItemSelection every(model()->index(0, 0, rootIndex()),
                               model()->index(rows() - 1, 0, rootIndex()));
    selectionModel()->select(every, QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------------------------
// The user's place

ResultListView::Place ResultListView::place() const {
    Place place;
    const QModelIndex current = currentIndex();
    // -1 stands for no current row; restorePlace then leaves the current row alone.
    place.current = current.isValid() ? current.row() : -1;
    if (selectionModel() != nullptr) {
        for (const QItemSelectionRange& range : selectionModel()->selection()) {
            place.selected.emplace_back(range.top(), range.bottom());
        }
    }
    place.top = verticalScrollBar()->value();
    place.left = horizontalScrollBar()->value();
    // Also true when all rows fit, since value and maximum are then both 0. Such a list is put
    // back at its end if it has grown meanwhile.
    place.atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    return place;
}

void ResultListView::restorePlace(const Place& place) {
    // The scroll ranges follow the new rows before the place is put back in them.
    executeDelayedItemsLayout();
    updateGeometries();
    const int count = rows();
    if (selectionModel() != nullptr) {
        if (place.current >= 0 && place.current < count) {
            // NoUpdate moves the current row without touching the selection, which is rebuilt from
            // the saved ranges below.
            selectionModel()->setCurrentIndex(model()->index(place.current, 0, rootIndex()),
                                              QItemSelectionModel::NoUpdate);
        }
        QItemSelection selection;
        for (const auto& [first, last] : place.selected) {
            // Ranges are cut to the rows that now exist: with 15 rows, a saved 8 to 20 becomes 8
            // to 14, and one starting at 15 is dropped.
            if (first < count) {
                selection.select(model()->index(first, 0, rootIndex()),
                                 model()->index(std::min(last, count - 1), 0, rootIndex()));
            }
        }
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Set after the current row, which scrolls itself into sight.
    QScrollBar* vertical = verticalScrollBar();
    // A list that stood at its end goes to the new end: top row 95 of 95 becomes 115 after 20 more
    // rows. Otherwise the saved top row is used, limited by the scroll bar.
    vertical->setValue(place.atEnd ? vertical->maximum() : place.top);
    horizontalScrollBar()->setValue(place.left);
}

// ---------------------------------------------------------------------------------------------
// Painting

void ResultListView::paintEvent(QPaintEvent* event) {
    QAbstractItemDelegate* delegate = itemDelegate();
    if (delegate == nullptr || model() == nullptr) {
        return;
    }
    // Rows read from a file that changed under them paint as empty lines.
    if (const auto* rows = qobject_cast<const LineRowsModel*>(model())) {
        rows->checkLines();
    }
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The option object is reused for every row, so each row starts again from this state; a
    // selected or focused row would otherwise pass its flags on to the next.
    const QStyle::State baseState = option.state;

    const QModelIndex current = currentIndex();
    const bool focused = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel* selection = selectionModel();
    // Looked up once per painting from the pointer's position, as a paint event carries none. Off
    // the viewport the index is invalid and equals no row's index.
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();

    const QRect dirty = event->rect();
    // Just the rows touching the damaged area are painted: with 20-pixel rows and top row 10,
    // pixels 45 to 70 need rows 12 and 13.
    const qint64 first = std::max<qint64>(0, rowAtY(dirty.top()));
    const qint64 last = std::min<qint64>(rows() - 1, rowAtY(dirty.bottom()));
    for (qint64 row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(static_cast<int>(row), 0, rootIndex());
        option.rect = visualRect(index);
        option.state = baseState;
        if (selection != nullptr && selection->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        if ((model()->flags(index) & Qt::ItemIsEnabled) == 0) {
            option.state &= ~QStyle::State_Enabled;
        }
        // Chosen after the enabled flag is settled, so that a disabled row gets the disabled
        // colours.
        option.palette.setCurrentColorGroup(
            option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled);
        if (focused && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        delegate->paint(&painter, option, index);
    }
    // A row painted afresh may have a new number or background.
    if (gutter_ != nullptr && lineNumbersShown_) {
        gutter_->update();
    }
    followWidestRow();
}

}  // namespace narrowby::ui
