// ResultListView's gutter: each shown row's line number, right-aligned, on the row's own
// background. The gutter is a widget of its own in the view's left margin, so the viewport (and
// with it every row's place) starts right of it; it paints from the view's row arithmetic.
//
// The gutter has the list's own background, not the colour of the box around the list (which
// changes with the focus), and its numbers are a softer shade of the list's text that still reads
// on that background, and on a marked row's, at the contrast small text needs.
#include <QBrush>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QString>
#include <QWheelEvent>
#include <algorithm>

#include "ui/form_colours.h"
#include "ui/line_rows_model.h"
#include "ui/result_list_view.h"

namespace narrowby::ui {

namespace {

constexpr int kGutterPadding = 4;  // pixels left and right of a number

}  // namespace

class LineNumberGutter : public QWidget {
  public:
    explicit LineNumberGutter(ResultListView* view) : QWidget(view), view_(view) {
        setObjectName(QStringLiteral("lineNumberGutter"));
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        view_->paintGutter(painter, event->rect());
    }
    // The wheel scrolls the rows beside the numbers as it does over the rows.
    void wheelEvent(QWheelEvent* event) override {
        QCoreApplication::sendEvent(view_->viewport(), event);
    }

  private:
    ResultListView* view_;
};

void ResultListView::setLineNumbersShown(bool shown) {
    if (shown && gutter_ == nullptr) {
        gutter_ = new LineNumberGutter(this);
    }
    lineNumbersShown_ = shown;
    placeGutter();
}

int ResultListView::gutterWidth() const {
    if (!lineNumbersShown_) {
        return 0;
    }
    qulonglong largest = 1;
    if (rows() > 0) {
        largest = model()
                      ->index(rows() - 1, 0, rootIndex())
                      .data(LineRowsModel::LineNumberRole)
                      .toULongLong();
    }
    const QString widest(QString::number(largest).size(), QLatin1Char('9'));
    return QFontMetrics(font()).horizontalAdvance(widest) + 2 * kGutterPadding;
}

void ResultListView::placeGutter() {
    const int width = gutterWidth();
    // A new margin lays the viewport out again, which comes back here with the same width.
    if (viewportMargins().left() != width) {
        setViewportMargins(width, 0, 0, 0);
    }
    if (gutter_ != nullptr) {
        const QRect area = contentsRect();
        gutter_->setGeometry(area.left(), area.top(), width, viewport()->height());
        gutter_->setVisible(lineNumbersShown_);
        gutter_->update();
    }
}

void ResultListView::paintGutter(QPainter& painter, const QRect& dirty) const {
    const QColor background = palette().color(QPalette::Active, QPalette::Base);
    const QColor text = palette().color(QPalette::Active, QPalette::Text);
    // The text's colour two parts in three over the background: the numbers read as less than
    // the lines beside them.
    const QColor soft((2 * text.red() + background.red()) / 3,
                      (2 * text.green() + background.green()) / 3,
                      (2 * text.blue() + background.blue()) / 3);
    painter.fillRect(dirty, background);
    if (model() == nullptr) {
        return;
    }
    const int width = gutterWidth();
    const int first = topRow();
    const int last = std::min(rows() - 1, first + wholeRowsShown());  // a partly shown row too
    QFont plain = font();
    QFont bold = plain;
    bold.setBold(true);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect cell(0, (row - first) * rowHeight_, width, rowHeight_);
        if (!cell.intersects(dirty)) {
            continue;
        }
        // A row with a background of its own is a marked row: the number says so too.
        const QVariant rowBackground = index.data(Qt::BackgroundRole);
        const bool marked = rowBackground.canConvert<QBrush>();
        if (marked) {
            painter.fillRect(cell, rowBackground.value<QBrush>());
        }
        painter.setFont(marked ? bold : plain);
        painter.setPen(marked ? readableOn(rowBackground.value<QBrush>().color(), text)
                              : readableOn(background, soft));
        painter.drawText(cell.adjusted(kGutterPadding, 0, -kGutterPadding, 0),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(index.data(LineRowsModel::LineNumberRole).toULongLong()));
    }
}

}  // namespace narrowby::ui
