// ResultRowDelegate: paints a result row with the places of the filter's terms marked, and the
// same marking as rich text for the row's tooltip.
//
// A term's places get a marker: a filled box in the term's colour behind the text, the text in
// it black. The colours are light and saturated, so black reads on them and they stand out on
// white, on the selection colour and on the list's yellow tooltip; the first term is always the
// first colour, and with more terms than colours they repeat.
//
// A row is painted by the style with its text left out, and its text is then laid out as the style
// lays out an item's text (same font, margins, alignment, pen and elision), moved left by the
// view's horizontal scroll bar, so marked and unmarked rows line up. A row's text is always shown
// as it is, never as markup.
//
// A row whose first marked term starts past the right edge of what the view shows is painted
// from a little before that term, after a leading "…", so that what made it match is in sight;
// every other row starts where its line starts, with no "…". Only the painting changes: the row's
// text (what is copied, what the tooltip and assistive tools read) stays the whole line.
//
// The delegate keeps the widest text it has painted since forgetWidths(), from which the view
// takes its horizontal scroll range.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <cstddef>

#include "ui/line_text.h"

namespace narrowby::ui {

// The marker colour of term `term`.
QColor matchColour(std::size_t term);

// `marked` as rich text for a tooltip: every character shown as it is (escaped), blanks kept,
// the places of the terms with their markers.
QString markedTextHtml(const MarkedText& marked);

class ResultRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Marks what the row's LineRowsModel::MarkedTextRole holds.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The width of the widest row painted since forgetWidths(), text and margins, in pixels.
    int widestRow() const { return widestRow_; }
    void forgetWidths() { widestRow_ = 0; }

  private:
    mutable int widestRow_ = 0;
};

}  // namespace narrowby::ui
